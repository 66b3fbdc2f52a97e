// SPDX-License-Identifier: MIT
#include "host/text_recovery.h"

#include "host/document_probe.h"
#include "host/document_session.h"
#include "host/text_only_view.h"

namespace tarn::host {

namespace {

// A fill that failed: of the main text, or of the header or the footer, whose open and close
// load property pages too.
bool aFillFailed(const Conversion& conversion) {
    if (conversion.mainFillCount != 0 && conversion.lastMainResult != kTarnOk) return true;
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        if (!*part) continue;
        const SubStreamRead& read = **part;
        if (read.openResult != kTarnOk || read.closeResult != kTarnOk ||
            (read.fillCount != 0 && read.lastFillResult != kTarnOk))
            return true;
    }
    return false;
}

}  // namespace

std::optional<TextRecovery> planTextRecovery(const Conversion& failed, const OpenedDocument& document) {
    if (!failed.allocated || failed.initResult == kTarnStorageLibraryNotLoaded) return std::nullopt;
    // The open fails on the first page of a table, and then on nothing else this view changes;
    // a fill fails on a later page. Whether a page is to blame is what findDamagedFormatting
    // says: it judges the pages as the reader does, so a document it finds nothing wrong with
    // failed for another reason, which converting it again without formatting would only hide
    // behind a warning that names no cause.
    if (failed.initResult == kTarnOk && !aFillFailed(failed)) return std::nullopt;
    const std::vector<DamagedFormatting> damaged = findDamagedFormatting(document);
    if (damaged.empty()) return std::nullopt;
    TextRecovery recovery;
    // Only the damaged tables are dropped: the other kind of formatting stays.
    for (const DamagedFormatting& table : damaged) {
        recovery.tables |= table.table;
        recovery.warnings.push_back(std::string(table.table == kCharacterTable ? "character" : "paragraph") +
                                    " formatting dropped: " + table.damage);
    }
    return recovery;
}

// The text is whole when the reader read all of it. The view shows the document stream as it
// is but for the two table sizes, so the text start, the text length the header announces and
// the text bytes are the document's own. The reader reports 100 percent only once it has read
// and examined every character of that length, and a read that comes up short (a text that
// runs past the end of the stream) fails its fill instead; so a conversion whose every fill
// succeeded and whose last reported 100, and whose header and footer were read without a
// failure, gave every character the header announces. That is describeFailure's success.
bool gaveTheWholeText(const Conversion& conversion) {
    return conversion.finished() && conversion.lastMainPercent >= 100 && !describeFailure(conversion);
}

}  // namespace tarn::host
