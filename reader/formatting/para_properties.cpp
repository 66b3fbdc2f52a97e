// SPDX-License-Identifier: MIT
#include "reader/formatting/para_properties.h"

#include <string.h>

#include "reader/formatting/bin_table.h"
#include "reader/formatting/property_page.h"
#include "reader/formatting/tab_stops.h"
#include "reader/core/failure_note.h"
#include "reader/core/host_memory.h"
#include "tarnwks/token_stream.h"

namespace tarn {

namespace {

enum ParaOpcode : uint8_t { kAlignmentOpcode = 5, kTabStopsOpcode = 15 };

// The opcodes whose operand is one 16-bit value. The values are held in 16 bits: opcode 19
// adds to the first measurement with wrap-around, and every field keeps the bits it is given
// (0xFF9C is -100 once the token sign-extends it).
struct WordOpcode {
    uint8_t opcode;
    void (*apply)(ParaRun& run, uint16_t value);
};
constexpr WordOpcode kWordOpcodes[] = {
    {17, [](ParaRun& run, uint16_t value) { run.measure17 = static_cast<int16_t>(value); }},
    {18, [](ParaRun& run, uint16_t value) { run.measure18 = static_cast<int16_t>(value); }},
    {19, [](ParaRun& run, uint16_t value) {
         run.measure18 = static_cast<int16_t>(static_cast<uint16_t>(run.measure18) + value);
     }},
    {20, [](ParaRun& run, uint16_t value) { run.measure20 = static_cast<int16_t>(value); }},
    {21, [](ParaRun& run, uint16_t value) { run.paraFlag = value != 0 ? TARN_PARA_FLAG_SET : TARN_PARA_FLAG_CLEAR; }},
    {22, [](ParaRun& run, uint16_t value) { run.spacing22 = static_cast<int16_t>(value); }},
    {23, [](ParaRun& run, uint16_t value) { run.spacing23 = static_cast<int16_t>(value); }},
};

// The word opcodes are 17 to 23 in table order, so the opcode indexes the table: every entry
// of every record is looked up.
constexpr uint8_t kFirstWordOpcode = 17;
constexpr size_t kWordOpcodeCount = sizeof kWordOpcodes / sizeof kWordOpcodes[0];
constexpr bool wordOpcodesIndexable() {
    for (size_t i = 0; i < kWordOpcodeCount; ++i)
        if (kWordOpcodes[i].opcode != kFirstWordOpcode + i) return false;
    return true;
}
static_assert(wordOpcodesIndexable(), "the word opcodes are consecutive, in table order");

const WordOpcode* wordOpcode(uint8_t opcode) {
    const unsigned index = static_cast<unsigned>(opcode) - kFirstWordOpcode;
    return index < kWordOpcodeCount ? &kWordOpcodes[index] : nullptr;
}

// Alignment values 0 to 3; any other value leaves the alignment as it was.
void applyAlignment(ParaRun& run, uint8_t value) {
    if (value <= 3) run.alignment = hostCodeOf(value);
}

// The change list is merged from a block of its own, given back at once; a host that refuses
// the block fails the page. An empty list would change nothing, so it asks for no block.
bool applyChangeList(ReaderContext& context, ParaRun& run, ByteView list) {
    if (list.size == 0) return true;
    uint8_t* copy = static_cast<uint8_t*>(hostAlloc(context, static_cast<uint32_t>(list.size)));
    if (!copy) return false;
    memcpy(copy, list.data, list.size);
    mergeTabStops(run, ByteView{copy, list.size});
    hostRelease(context, copy);
    return true;
}

}  // namespace

bool loadParaBinTable(ReaderContext& context, uint32_t position, uint32_t size) {
    return loadBinTable(context, position, size,
                        PageListFields{context.paraPages, context.paraPageCount, context.paraPageIdx, &loadParaPage});
}

bool loadParaPage(ReaderContext& context) {
    if (!readPropertyPage(context, context.paraPages, context.paraPageCount, context.paraPageIdx, context.paraPage))
        return false;
    const int32_t count = context.paraPage[kPageCountByte];
    // A count above 60 leaves paraRunCount as it was, so that it still describes the runs held
    // (those of the page before) and the run index can never reach past the 60 records. A count
    // of 0 is taken: with no runs counted, none begins.
    if (count > kRunsPerPage) return true;
    context.paraRunCount = count;
    if (count == 0) return true;
    // A refused block for a tab-stop list is noted before this, and stands.
    return decodePageRuns(context, context.paraRuns, count, context.paraRunIdx, context.paraPageIdx,
                          context.paraRunsDirty, [](ReaderContext& c) { return decodeParaRun(c); }) ||
           failWith(context, kTarnFailureDamagedPropertyPage);
}

bool decodeParaRun(ReaderContext& context) {
    const int32_t run = context.paraRunIdx;
    if (run < 0 || run >= kRunsPerPage) return false;
    const ByteView page = viewOf(context.paraPage);
    // A run whose offset byte, length byte or record lies outside the page is not registered.
    const RunEntry entry = runEntry(page, context.paraRunCount, run);
    if (!entry.inPage) return true;
    ParaRun& decoded = context.paraRuns[run];
    // Without a record a paragraph run is registered all the same, with every property zero.
    if (entry.recordOffset == 0) {
        decoded.fc = entry.fc;
        return true;
    }
    const PropertyRecord record = recordAt(page, entry.recordOffset);
    if (!record.hasLength) return true;
    if (record.length < kParaRecordPrefix) return false;
    // A record of its prefix alone registers nothing: the text goes on with the run before.
    if (record.length == kParaRecordPrefix || !record.inPage) return true;
    decoded.fc = entry.fc;
    const ByteView entries = record.bytes.sub(kParaRecordPrefix, record.bytes.size - kParaRecordPrefix);
    return applyParaProperties(context, decoded, entries);
}

bool applyParaProperties(ReaderContext& context, ParaRun& run, ByteView entries) {
    // An entry whose operand would run past the record ends the record there: that entry is
    // not applied, the ones before it are, and nothing past the record is read.
    size_t at = 0;
    while (at < entries.size) {
        const uint8_t opcode = entries.data[at++];
        if (opcode == kAlignmentOpcode) {
            uint8_t value = 0;
            if (!entries.u8(at, &value)) return true;
            applyAlignment(run, value);
            at += 1;
        } else if (opcode == kTabStopsOpcode) {
            uint8_t length = 0;
            if (!entries.u8(at, &length) || !entries.has(at + 1, length)) return true;
            if (!applyChangeList(context, run, entries.sub(at + 1, length))) return false;
            at += 1 + size_t{length};
        } else if (const WordOpcode* rule = wordOpcode(opcode)) {
            uint16_t value = 0;
            if (!entries.u16(at, &value)) return true;
            rule->apply(run, value);
            at += 2;
        } else {
            // Any other opcode carries one byte, skipped.
            at += 1;
        }
    }
    return true;
}

}  // namespace tarn
