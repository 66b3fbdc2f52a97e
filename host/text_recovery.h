// SPDX-License-Identifier: MIT
// The text of a document whose formatting fails the reader. The reader fails a document on a
// damaged property page (a failed fill, or a failed open when the page is the first one), as it
// must, and says no more than that it failed. Its text is often sound all the same: a host that
// gives a person the document converts it a second time through a view without the damaged
// formatting tables (text_only_view.h), and gives that text, with a warning that says what was
// dropped and why. tarn's --strict, and any host that wants formatting or nothing, skips it.
#ifndef TARN_HOST_TEXT_RECOVERY_H
#define TARN_HOST_TEXT_RECOVERY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/opened_document.h"
#include "host/reader_driver.h"

namespace tarn::host {

struct TextRecovery {
    // The formatting tables to convert the document without (FormattingTables).
    uint32_t tables = 0;
    // One sentence for each table dropped: "character formatting dropped: damaged property page
    // at block 5 (a run count of 0)".
    std::vector<std::string> warnings;
};

// Whether the failed conversion may be the formatting's doing and the document's formatting
// is damaged (findDamagedFormatting): how to convert it without that formatting, and what to
// say. None for every other failure (no context, no storage library, a document that did not
// open for any other reason, a reader that never reached the end of the text, or a document
// whose formatting the host finds nothing wrong with), which stays what it was.
std::optional<TextRecovery> planTextRecovery(const Conversion& failed, const OpenedDocument& document);

// Whether the conversion without formatting gave the document's whole text, which is when it
// counts as saved: every character of the text length the document's header announces was
// read and examined (how that is known is said beside the definition).
bool gaveTheWholeText(const Conversion& conversion);

}  // namespace tarn::host

#endif
