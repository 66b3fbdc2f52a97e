#include "host/document_session.h"

#include <filesystem>
#include <fstream>
#include <new>

namespace tarn::host {

DocumentSession::DocumentSession() = default;

std::string describeFailure(const Conversion& conversion) {
    if (!conversion.allocated) return "out of memory";
    switch (conversion.initResult) {
        case kTarnOk: break;
        case kTarnStorageLibraryNotLoaded: return "the storage library cannot be loaded";
        default: return "not a readable Works document";
    }
    // Told from the count and the last fill's outcome, which a conversion that streams its
    // fills out keeps too.
    if (conversion.mainFillCount == 0) return "no text could be read";
    if (conversion.lastMainResult != kTarnOk)
        return "damaged document: conversion failed at block " + std::to_string(conversion.mainFillCount);
    if (conversion.lastMainPercent < 100) return "the conversion did not reach the end of the text";
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        if (!*part) continue;
        const char* name = part == &conversion.header ? "header" : "footer";
        const SubStreamRead& read = **part;
        if (read.openResult != kTarnOk) return std::string("damaged document: the ") + name + " cannot be opened";
        if (read.fillCount != 0 && read.lastFillResult != kTarnOk)
            return std::string("damaged document: the ") + name + " cannot be read";
        if (read.closeResult != kTarnOk) return std::string("damaged document: the ") + name + " cannot be closed";
    }
    return "";
}

bool DocumentSession::convert(const std::string& path, std::string* problem, const ConversionOptions& options) {
    // The path is UTF-8, as the storage library reads it. Built from char8_t it means the same
    // file on Windows too, where a plain narrow string would be read in the ANSI code page.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        *problem = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(file, ec)) {
        *problem = "not a regular file";
        return false;
    }
    std::ifstream probe(file, std::ios::binary);
    if (!probe) {
        *problem = "cannot open the file";
        return false;
    }
    // The reader library is loaded once per process, by whichever session comes first; sessions
    // on other threads wait for it and then share it.
    static std::string loadError;
    static const std::unique_ptr<ReaderLibrary> reader = ReaderLibrary::load(&loadError);
    if (!reader) {
        *problem = loadError;
        return false;
    }
    std::string error;
    if (!host_.provideStorageLibraryFile(&error)) {
        *problem = error;
        return false;
    }
    conversion_ = convertDocument(reader->entryPoints(), host_, path, options);
    // Memory a host callback could not find is reported as the commands report it elsewhere.
    if (host_.outOfMemory()) throw std::bad_alloc();
    *problem = describeFailure(conversion_);
    if (!problem->empty()) return false;
    if (host_.allocator().liveBlocks() != 0 || host_.liveLibraryHandles() != 0) {
        *problem = "internal error: the reader left memory or a library handle behind";
        return false;
    }
    return true;
}

}  // namespace tarn::host
