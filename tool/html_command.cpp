// tarn html: a document as one standalone HTML page on standard output, its embedded objects
// written beside it on request.
#include <cstdio>
#include <new>

#include "tool/command_options.h"
#include "tool/commands.h"
#include "host/document_probe.h"
#include "convert/document_rendering.h"
#include "convert/image_signature.h"
#include "tool/output_files.h"

namespace tarn::host {

namespace {

const char kUsage[] = "usage: tarn html [--objects DIR] [--embed-objects] FILE";

const char kHelp[] =
    "\n\nConverts FILE with the reader and writes it to standard output as one HTML5 page in\n"
    "UTF-8: paragraphs with their indents, alignment and spacing, runs with their font, size,\n"
    "colour, bold, italic, underline and strike-through, tabs at the paragraph's tab stops,\n"
    "page breaks that break the printed page, and the header and footer in <header> and\n"
    "<footer>. Fields show as [page] and [date], embedded objects as [object N].\n"
    "Printed, the page takes the document's page size and margins, and every sheet carries\n"
    "the header and footer with its page number and the day of the conversion.\n"
    "\nOptions:\n"
    "  --objects DIR   write the bytes of each embedded object to DIR/object-K.bin (K counts\n"
    "                  the objects in the order the text names them, from 0; DIR is made\n"
    "                  when missing) and link each [object N] to its file. The links are DIR\n"
    "                  as given, so give it as the page will find it. A PNG, JPEG, GIF or\n"
    "                  BMP picture is object-K.png, .jpg, .gif or .bmp and shows in the page.\n"
    "  --embed-objects  put every object into the page itself, so that one file carries\n"
    "                  the document: pictures as data: URLs, other objects as download links\n"
    "  --help          this text\n"
    "\nThe page is written once the whole document is read; a document that cannot be read\n"
    "writes none. Memory that runs out while the page is written leaves the part written by then.\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, whose token stream breaks the token\n"
    "layouts, that needs more memory than there is, or one of whose objects cannot be read or\n"
    "written (the page is still written, the object unlinked), 2 bad usage.\n";

// The address of a file in the objects directory, for an href: the directory as the user gave
// it, with every byte outside the characters a URL path may hold as they are percent-encoded.
std::string objectLink(const std::string& directory, const std::string& fileName) {
    std::string path = directory;
#if defined(_WIN32)
    for (char& c : path)
        if (c == '\\') c = '/';
    // "C:/..." would read as a URL scheme.
    const bool drive = path.size() >= 2 && path[1] == ':';
#else
    const bool drive = false;
#endif
    if (!path.empty() && path.back() != '/') path += '/';
    path += fileName;
    std::string link = drive ? "file:///" + path.substr(0, 2) : "";
    for (size_t i = drive ? 2 : 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            link += static_cast<char>(c);
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        link += escape;
    }
    return link;
}

// Writes each object the conversion read to DIR/object-K.bin and gives the link of each, ""
// for one that cannot be read or written (named on err, and *code becomes 1). False when the
// directory itself cannot be used.
bool writeObjectFiles(const std::vector<ObjectRead>& objects, const std::string& directoryName, const std::string& path,
                      std::ostream& err, std::vector<std::string>* links, int* code) {
    const std::filesystem::path directory = pathFromUtf8(directoryName);
    std::string problem;
    if (!makeOutputDirectory(directory, &problem)) {
        err << "tarn: " << directoryName << ": " << problem << "\n";
        return false;
    }
    for (size_t k = 0; k < objects.size(); ++k) {
        const ObjectRead& object = objects[k];
        // Named by their place in the text, never by anything the document says, so no
        // document can choose a path; the objects are read in the order the text names them.
        const std::string fileName = "object-" + std::to_string(k) + objectFileExtension(object.bytes);
        const std::string_view bytes(reinterpret_cast<const char*>(object.bytes.data()), object.bytes.size());
        std::string link;
        if (!object.opened || object.readFailed) {
            err << "tarn: " << path << ": object " << object.name
                << (object.opened ? " is damaged: a read failed" : " cannot be opened") << "; it is not linked\n";
            *code = kExitBadInput;
        } else if (!writeFileWhole(directory, fileName, bytes, &problem)) {
            err << "tarn: " << problem << "\n";
            *code = kExitBadInput;
        } else {
            link = objectLink(directoryName, fileName);
        }
        links->push_back(link);
    }
    return true;
}

}  // namespace

int runHtmlCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    std::string objectsDirectory;
    bool embedObjects = false;
    const std::vector<OptionRule> rules = {valueOption("--objects", &objectsDirectory, "a directory"),
                                           flagOption("--embed-objects", &embedObjects)};
    std::string path;
    if (const int code = parseSingleFileCommand(args, rules, "html", kUsage, kHelp, out, err, &path); code >= 0)
        return code;
    const bool writeObjects = !objectsDirectory.empty();

    ConversionOptions options;
    options.readObjects = writeObjects;
    options.keepObjectBytes = writeObjects;
    RenderSettings settings;
    settings.format = OutputFormat::kHtml;
    settings.embedObjects = embedObjects;
    int code = kExitOk;
    try {
        DocumentRendering rendering(out, settings);
        std::string problem;
        if (!rendering.convert(path, options, &problem)) {
            err << "tarn: " << path << ": " << problem << "\n";
            return kExitBadInput;
        }
        std::vector<std::string> links;
        if (writeObjects &&
            !writeObjectFiles(rendering.conversion().objects, objectsDirectory, path, err, &links, &code))
            return kExitBadInput;
        rendering.finish(&links);
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "tarn: " << path << ": out of memory\n";
        return kExitBadInput;
    }
    for (const std::string& warning : probeDocument(path).warnings) err << warningLine(path, warning);
    // The page is written; what is left is to see that standard output took it.
    const int written = writeResult(out, err, path, {}, "page");
    return written != kExitOk ? written : code;
}

}  // namespace tarn::host
