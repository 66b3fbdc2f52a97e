// SPDX-License-Identifier: MIT
#include "host/document_session.h"

#include <new>

#include "host/document_probe.h"
#include "host/failure_reasons.h"
#include "host/text_only_view.h"

namespace tarn::host {

DocumentSession::DocumentSession() = default;

std::optional<Failure> describeFailure(const Conversion& conversion) {
    if (!conversion.allocated) return Failure{FailureReason::kOutOfMemory};
    switch (conversion.initResult) {
        case kTarnOk: break;
        case kTarnStorageLibraryNotLoaded: return Failure{FailureReason::kNoStorageLibrary};
        default: return Failure{FailureReason::kUnreadable};
    }
    // Told from the count and the last fill's outcome, which a conversion that streams its
    // fills out keeps too.
    if (conversion.mainFillCount == 0) return Failure{FailureReason::kNoText};
    if (conversion.lastMainResult != kTarnOk)
        return Failure{FailureReason::kDamagedDocument, ": conversion failed at block " + std::to_string(conversion.mainFillCount)};
    if (conversion.lastMainPercent < 100) return Failure{FailureReason::kIncomplete};
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        if (!*part) continue;
        const std::string name = part == &conversion.header ? "header" : "footer";
        const SubStreamRead& read = **part;
        if (read.openResult != kTarnOk) return Failure{FailureReason::kDamagedDocument, ": the " + name + " cannot be opened"};
        if (read.fillCount != 0 && read.lastFillResult != kTarnOk)
            return Failure{FailureReason::kDamagedDocument, ": the " + name + " cannot be read"};
        if (read.closeResult != kTarnOk) return Failure{FailureReason::kDamagedDocument, ": the " + name + " cannot be closed"};
    }
    return std::nullopt;
}

bool DocumentSession::convert(const std::string& path, Failure* failure, const ConversionOptions& options) {
    const OpenedDocument document(path);
    return convert(document, failure, options);
}

bool DocumentSession::convert(const OpenedDocument& document, Failure* failure, const ConversionOptions& options,
                              const DocumentProbe* probe) {
    return run(document, document.source(), HostEnvironment::DocumentSources::kSources, failure, options, probe);
}

bool DocumentSession::convertTextOnly(const OpenedDocument& document, uint32_t tables, Failure* failure,
                                      const ConversionOptions& options, const DocumentProbe* probe) {
    const TextOnlyView view(document.source(), tables);
    return run(document, view.source(), HostEnvironment::DocumentSources::kTextOnlyViews, failure, options, probe);
}

bool DocumentSession::run(const OpenedDocument& document, const DocumentSource* source,
                          HostEnvironment::DocumentSources sources, Failure* failure,
                          const ConversionOptions& options, const DocumentProbe* probe) {
    if (document.failure()) {
        *failure = *document.failure();
        return false;
    }
    // The reader library is loaded once per process, by whichever session comes first; sessions
    // on other threads wait for it and then share it.
    static std::string loadError;
    static const std::unique_ptr<ReaderLibrary> reader = ReaderLibrary::load(&loadError);
    // A library that cannot be loaded is none of the document's reasons: its message says which.
    if (!reader) {
        *failure = otherFailure(loadError);
        return false;
    }
    std::string error;
    if (!host_.provideStorageLibraryFile(&error, sources)) {
        *failure = otherFailure(error);
        return false;
    }
    conversion_ = convertDocument(reader->entryPoints(), host_, static_cast<const void*>(source), options);
    // Memory a host callback could not find is reported as the commands report it elsewhere.
    if (host_.outOfMemory()) throw std::bad_alloc();
    if (std::optional<Failure> failed = describeFailure(conversion_)) {
        *failure = std::move(*failed);
        // The reader says no more than that it failed. What the host can see in the file says
        // why, where it sees something: the reader failed on the same bytes.
        if (conversion_.allocated && conversion_.initResult != kTarnStorageLibraryNotLoaded) {
            const DocumentProbe own = probe ? DocumentProbe() : probeDocument(document);
            const DocumentProbe& looked = probe ? *probe : own;
            if (looked.failure) *failure = *looked.failure;
        }
        return false;
    }
    if (host_.allocator().liveBlocks() != 0 || host_.liveLibraryHandles() != 0) {
        *failure = Failure{FailureReason::kInternal, ": the reader left memory or a library handle behind"};
        return false;
    }
    return true;
}

}  // namespace tarn::host
