// SPDX-License-Identifier: MIT
// One document converted by the real reader library through the real storage library, with
// the host's checks afterwards: everything the reader allocated was given back and every
// library handle released. The tool's subcommands build on it.
#ifndef TARN_HOST_DOCUMENT_SESSION_H
#define TARN_HOST_DOCUMENT_SESSION_H

#include <memory>
#include <optional>
#include <string>

#include "host/document_probe.h"
#include "host/failure_reasons.h"
#include "host/host_environment.h"
#include "host/opened_document.h"
#include "host/reader_driver.h"

namespace tarn::host {

class DocumentSession {
public:
    DocumentSession();
    // Converts the document; false and why in *failure when it cannot be read.
    bool convert(const std::string& path, Failure* failure, const ConversionOptions& options = {});
    // The same for a document the caller has opened (and may look at before or after): the
    // reader reads that open file. The reader only says that it failed; the reason then comes
    // from the document's header probe (document_probe.h): `probe` when the caller has made it
    // already, else one made here.
    bool convert(const OpenedDocument& document, Failure* failure, const ConversionOptions& options = {},
                 const DocumentProbe* probe = nullptr);
    // The same through a view of the document without the formatting tables given
    // (text_only_view.h): the reader reads its text alone. For a document whose formatting
    // failed the reader (text_recovery.h).
    bool convertTextOnly(const OpenedDocument& document, uint32_t tables, Failure* failure,
                         const ConversionOptions& options = {}, const DocumentProbe* probe = nullptr);
    const Conversion& conversion() const { return conversion_; }
    HostEnvironment& host() { return host_; }

private:
    bool run(const OpenedDocument& document, const DocumentSource* source, HostEnvironment::DocumentSources sources,
             Failure* failure, const ConversionOptions& options, const DocumentProbe* probe);

    HostEnvironment host_;
    Conversion conversion_;
};

// Why a conversion failed, as far as the conversion itself tells; none when it did not.
std::optional<Failure> describeFailure(const Conversion& conversion);

}  // namespace tarn::host

#endif
