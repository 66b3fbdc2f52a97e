#include "host/document_session.h"

#include <new>

#include "host/document_probe.h"
#include "host/failure_reasons.h"
#include "host/text_only_view.h"

namespace tarn::host {

DocumentSession::DocumentSession() = default;

std::string describeFailure(const Conversion& conversion) {
    if (!conversion.allocated) return failureText(FailureReason::kOutOfMemory);
    switch (conversion.initResult) {
        case kTarnOk: break;
        case kTarnStorageLibraryNotLoaded: return failureText(FailureReason::kNoStorageLibrary);
        default: return failureText(FailureReason::kUnreadable);
    }
    // Told from the count and the last fill's outcome, which a conversion that streams its
    // fills out keeps too.
    if (conversion.mainFillCount == 0) return failureText(FailureReason::kNoText);
    if (conversion.lastMainResult != kTarnOk)
        return failureText(FailureReason::kDamagedDocument,
                           ": conversion failed at block " + std::to_string(conversion.mainFillCount));
    if (conversion.lastMainPercent < 100) return failureText(FailureReason::kIncomplete);
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        if (!*part) continue;
        const std::string name = part == &conversion.header ? "header" : "footer";
        const SubStreamRead& read = **part;
        if (read.openResult != kTarnOk) return failureText(FailureReason::kDamagedDocument, ": the " + name + " cannot be opened");
        if (read.fillCount != 0 && read.lastFillResult != kTarnOk)
            return failureText(FailureReason::kDamagedDocument, ": the " + name + " cannot be read");
        if (read.closeResult != kTarnOk) return failureText(FailureReason::kDamagedDocument, ": the " + name + " cannot be closed");
    }
    return "";
}

bool DocumentSession::convert(const std::string& path, std::string* problem, const ConversionOptions& options) {
    const OpenedDocument document(path);
    return convert(document, problem, options);
}

bool DocumentSession::convert(const OpenedDocument& document, std::string* problem, const ConversionOptions& options) {
    return run(document, document.source(), HostEnvironment::DocumentSources::kSources, problem, options);
}

bool DocumentSession::convertTextOnly(const OpenedDocument& document, uint32_t tables, std::string* problem,
                                      const ConversionOptions& options) {
    const TextOnlyView view(document.source(), tables);
    return run(document, view.source(), HostEnvironment::DocumentSources::kTextOnlyViews, problem, options);
}

bool DocumentSession::run(const OpenedDocument& document, const DocumentSource* source,
                          HostEnvironment::DocumentSources sources, std::string* problem,
                          const ConversionOptions& options) {
    *problem = document.problem();
    if (!problem->empty()) return false;
    // The reader library is loaded once per process, by whichever session comes first; sessions
    // on other threads wait for it and then share it.
    static std::string loadError;
    static const std::unique_ptr<ReaderLibrary> reader = ReaderLibrary::load(&loadError);
    if (!reader) {
        *problem = loadError;
        return false;
    }
    std::string error;
    if (!host_.provideStorageLibraryFile(&error, sources)) {
        *problem = error;
        return false;
    }
    conversion_ = convertDocument(reader->entryPoints(), host_, static_cast<const void*>(source), options);
    // Memory a host callback could not find is reported as the commands report it elsewhere.
    if (host_.outOfMemory()) throw std::bad_alloc();
    *problem = describeFailure(conversion_);
    if (!problem->empty()) {
        // The reader says no more than that it failed. What the host can see in the file says
        // why, where it sees something: the reader failed on the same bytes.
        if (conversion_.allocated && conversion_.initResult != kTarnStorageLibraryNotLoaded) {
            const DocumentProbe probe = probeDocument(document);
            if (!probe.problem.empty()) *problem = probe.problem;
        }
        return false;
    }
    if (host_.allocator().liveBlocks() != 0 || host_.liveLibraryHandles() != 0) {
        *problem = failureText(FailureReason::kInternal, ": the reader left memory or a library handle behind");
        return false;
    }
    return true;
}

}  // namespace tarn::host
