/*
 * Finds the row of kPackageFormats for the requested format and passes the document to that row's
 * writer, whose result and failure go back to the caller unchanged.
 */
#include "convert/office_formats.h"

#include "convert/docx_writer.h"
#include "convert/odt_writer.h"

namespace tarn::host {

namespace {

struct PackageFormat {
    OutputFormat format;
    const char* name;
    PackageWriter write;  // null: not in this build
};

const PackageFormat kPackageFormats[] = {
    {OutputFormat::kDocx, "DOCX", &writeDocx},
    {OutputFormat::kOdt, "ODT", &writeOdt},
};

}  // namespace

bool writePackageDocument(OutputFormat format, const DocumentContent& content, const RenderSettings& settings,
                          const OfficeObjects& objects, std::ostream& out, Failure* failure) {
    for (const PackageFormat& entry : kPackageFormats) {
        if (entry.format != format) continue;
        // A null writer falls through to the failure below, so nothing reaches out for a format
        // this build lacks.
        if (entry.write) return entry.write(content, settings, objects, out, failure);
        *failure = otherFailure(std::string(entry.name) + " is not in this build");
        return false;
    }
    *failure = otherFailure("not a package format");
    return false;
}

}  // namespace tarn::host
