// SPDX-License-Identifier: MIT
#include "tool/cfb_command.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/counting_allocator.h"
#include "host/storage_library.h"
#include "host/text_decoding.h"
#include "tool/command_options.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using host::CountingAllocator;
using host::escapedStreamName;
using host::StorageDocument;
using host::StorageLibrary;
using host::StorageStreamEntry;

namespace {

const char kUsage[] = "usage: tarn cfb ls FILE | tarn cfb cat FILE PATH";

const char kHelp[] =
    "\n\nLooks into a compound file through the storage library, the way the reader sees it.\n"
    "\nCommands:\n"
    "  ls FILE         list every stream of FILE, one line SIZE<TAB>PATH each, sorted by PATH;\n"
    "                  a damaged entry or stream is reported on standard error instead\n"
    "  cat FILE PATH   write the bytes of the stream PATH of FILE to standard output\n"
    "\nA FILE '-' is standard input.\n"
    "\nA PATH joins the names from the root storage down with '/'; in a name, a character below\n"
    "U+0020 is written \\xNN, a backslash \\\\, and an unpaired surrogate \\uNNNN.\n"
    "\nOptions:\n"
    "  --help   this text\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, one with damaged entries or streams\n"
    "(ls lists the others all the same), a PATH that names no stream of it or output that\n"
    "cannot be written, 2 bad usage.\n";
const uint32_t kCatChunk = 64 * 1024;

struct ListedStream {
    std::string path;
    uint32_t entryId;
    uint64_t size;
};

// One open document of the command, with what it needs to report on it.
class CfbSession {
public:
    // file names the document in messages; path is where it is opened.
    CfbSession(std::string file, std::string path, std::ostream& err)
        : file_(std::move(file)), path_(std::move(path)), err_(err) {}

    bool open() {
        std::string error;
        library_ = StorageLibrary::load(&error);
        if (!library_) {
            err_ << "tarn: " << error << '\n';
            return false;
        }
        document_ = library_->openDocument(path_, allocator_.block(), &error);
        return document_ || fail(error);
    }

    // The streams sorted by escaped path, byte by byte; equal paths in the library's order.
    bool list(std::vector<ListedStream>* streams) {
        std::vector<StorageStreamEntry> entries;
        std::string error;
        if (!library_->listStreams(document_.get(), &entries, &error)) return fail(error);
        streams->clear();
        for (const StorageStreamEntry& entry : entries)
            streams->push_back({escapeStreamPath(entry.components), entry.entryId, entry.size});
        std::stable_sort(streams->begin(), streams->end(),
                         [](const ListedStream& a, const ListedStream& b) { return a.path < b.path; });
        return true;
    }

    // Whether the stream can be read; when not, the reason, as the library gives it. A stream
    // past the 32-bit positions of the interface is listed as it always was: it is not damage,
    // and the library cannot say more about it.
    bool readable(const ListedStream& stream, std::string* why) {
        if (stream.size >= kStorageIoFailure) return true;
        if (library_->selectStreamByEntry(document_.get(), stream.entryId)) return true;
        *why = library_->lastFailure(document_.get());
        return false;
    }

    bool copyStream(const ListedStream& stream, std::ostream& out) {
        const StorageIo& io = library_->io();
        if (!library_->selectStreamByEntry(document_.get(), stream.entryId))
            return fail(stream.path + ": " + library_->lastFailure(document_.get()));
        std::vector<char> buffer(kCatChunk);
        for (;;) {
            const uint32_t got = io.read(document_.get(), buffer.data(), kCatChunk);
            if (got == kStorageIoFailure) return fail(stream.path + ": " + library_->lastFailure(document_.get()));
            if (got == 0) return true;
            // Standard output that refuses the bytes refuses the rest too.
            if (!out.write(buffer.data(), got)) return false;
        }
    }

    // Closes the document; a block the library did not give back is a fault worth reporting.
    bool close() {
        document_.reset();
        if (allocator_.liveBlocks() != 0)
            return fail("the storage library kept " + std::to_string(allocator_.liveBlocks()) + " blocks after close");
        return true;
    }

    bool fail(const std::string& what) {
        err_ << "tarn: " << file_ << ": " << what << '\n';
        return false;
    }

private:
    std::string file_;
    std::string path_;
    std::ostream& err_;
    CountingAllocator allocator_;
    std::unique_ptr<StorageLibrary> library_;
    StorageDocument document_;
};

// The listing holds what can be read. What cannot (a damaged directory entry, which the library
// lists so that it can be shown, or a stream whose own chain is broken) is one line each on
// standard error, with the entry's number: a damaged name may read as nothing.
bool listStreams(CfbSession& session, std::ostream& out) {
    std::vector<ListedStream> streams;
    if (!session.list(&streams)) return false;
    bool allReadable = true;
    for (const ListedStream& stream : streams) {
        std::string why;
        if (session.readable(stream, &why)) {
            out << stream.size << '\t' << stream.path << '\n';
        } else {
            session.fail(stream.path + " (entry " + std::to_string(stream.entryId) + "): " + why);
            allReadable = false;
        }
    }
    return allReadable;
}

bool catStream(CfbSession& session, const std::string& path, std::ostream& out) {
    std::vector<ListedStream> streams;
    if (!session.list(&streams)) return false;
    for (const ListedStream& stream : streams)
        if (stream.path == path) return session.copyStream(stream, out);
    return session.fail("no such stream: " + path);
}

}  // namespace

std::string escapeStreamPath(const std::vector<std::u16string>& components) {
    std::string path;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) path += '/';
        path += escapedStreamName(components[i]);
    }
    return path;
}

int runCfbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, {}, &operands, &problem);
    const std::string verb = operands.empty() ? "" : operands[0];
    const bool isList = verb == "ls" && operands.size() == 2;
    const bool isCat = verb == "cat" && operands.size() == 3;
    if (outcome == CommandLine::kRun && !isList && !isCat) {
        if (verb == "ls") problem = "ls wants one FILE";
        else if (verb == "cat") problem = "cat wants FILE and PATH";
        else problem = verb.empty() ? "ls or cat is missing" : "unknown command '" + verb + "'";
        outcome = CommandLine::kBadUsage;
    }
    if (const int code = finishCommandLine(outcome, "cfb", problem, kUsage, kHelp, out, err); code >= 0) return code;
    DocumentOperand document(operands[1]);
    if (!document.prepare(&problem)) {
        err << "tarn: " << document.name() << ": " << problem << "\n";
        return kExitBadInput;
    }
    CfbSession session(document.name(), document.path(), err);
    bool done = session.open() && (isList ? listStreams(session, out) : catStream(session, operands[2], out));
    // Standard output that is full or closed fails the command, whatever it was writing.
    if (!out.flush()) done = session.fail(std::string("cannot write the ") + (isList ? "listing" : "stream") +
                                                 " to standard output");
    // The document is closed (and the allocator checked) whether or not the command succeeded.
    done = session.close() && done;
    return done ? 0 : 1;
}

}  // namespace tarn::tool
