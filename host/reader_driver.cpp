// SPDX-License-Identifier: MIT
#include "host/reader_driver.h"

#include "host/token_stream.h"

#include <algorithm>

namespace tarn::host {

// Binds the reader library's entry points by ordinal and drives a document's conversion through
// them. convertDocument allocates a context, has readDocument initialise it and pull the token
// stream fill by fill, then frees it. Each main fill is searched for announcements before anything
// else is done with it, because these decide which objects are read and how the header and footer
// are opened. Results gather in one Conversion, and one buffer serves the main text and both
// parts. Loading gives null when the library cannot be opened or a required entry is absent.
std::unique_ptr<ReaderLibrary> ReaderLibrary::load(std::string* error) {
    auto reader = std::unique_ptr<ReaderLibrary>(new ReaderLibrary());
    reader->library_ = LoadedLibrary::open(findLibraryBesideExecutable("tarnwks"), readerLibraryOrdinals(), error);
    if (!reader->library_) return nullptr;
    const LoadedLibrary& lib = *reader->library_;
    ReaderEntryPoints& e = reader->entryPoints_;
    e.getReaderInterface = reinterpret_cast<TarnGetReaderInterfaceFn>(lib.entryByNumber(26));
    e.allocateContext = reinterpret_cast<TarnAllocateContextFn>(lib.entryByNumber(27));
    e.closeStream = reinterpret_cast<TarnCloseStreamFn>(lib.entryByNumber(28));
    e.fillBuffer = reinterpret_cast<TarnFillBufferFn>(lib.entryByNumber(29));
    e.freeContext = reinterpret_cast<TarnFreeContextFn>(lib.entryByNumber(30));
    e.initDoc = reinterpret_cast<TarnInitDocFn>(lib.entryByNumber(31));
    e.openStream = reinterpret_cast<TarnOpenStreamFn>(lib.entryByNumber(32));
    e.lastFailure = reinterpret_cast<TarnLastFailureFn>(lib.entryByNumber(kTarnOrdinalLastFailure));
    // lastFailure is not part of this test: without it a conversion still runs and just records no
    // failure reason.
    if (!e.getReaderInterface || !e.allocateContext || !e.closeStream || !e.fillBuffer || !e.freeContext ||
        !e.initDoc || !e.openStream) {
        if (error) *error = lib.path() + " lacks one of the reader's seven entry points";
        return nullptr;
    }
    return reader;
}

namespace {

// Puts the word together from single bytes, so neither the machine's byte order nor alignment
// matters: 10 02 00 00 (hex) gives 0x210, which is 528. The caller must know that four bytes stand
// at `at`.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Fills until the reader reports 100 or fails, giving each fill to take.
template <typename Checked, typename Take>
void fillUntilDone(const ReaderInterface& table, void* context, std::vector<uint8_t>& buffer, uint32_t capacity,
                   const ConversionOptions& options, bool* guardOverwritten, Checked checked, Take take) {
    constexpr uint8_t kGuardPattern = 0xA5;
    // The bytes from capacity on are a guard: a changed pattern there shows that a fill wrote past
    // its room. It is laid down again at each call, since the main text and the parts share the
    // buffer.
    std::fill(buffer.begin() + capacity, buffer.end(), kGuardPattern);
    // One record for every fill: unless take keeps it (moves it away), the next fill reuses its
    // bytes, and a fill costs no allocation.
    FillRecord fill;
    // maxFills bounds a stream that never reports 100. When it runs out the function simply
    // returns, and the caller can tell only from the last result and percent it was given.
    for (uint64_t n = 0; n < options.maxFills; ++n) {
        fill.byteCount = 0;
        fill.percent = 0;
        // take may have moved the bytes away on the last round. Clearing gives an empty vector
        // either way, so a failed fill hands on no bytes of an earlier one.
        fill.bytes.clear();
        fill.result = checked(table.fillBuffer(context, buffer.data(), &fill.byteCount, &fill.percent, options.bufferCapacity));
        for (uint32_t g = 0; g < options.guardBytes; ++g)
            if (buffer[capacity + g] != kGuardPattern) *guardOverwritten = true;
        // With capacity 4096 and a reported count of 5000, 4096 bytes are copied, while
        // fill.byteCount still says 5000.
        const uint32_t kept = fill.byteCount <= capacity ? fill.byteCount : capacity;
        if (fill.result == kTarnOk) fill.bytes.assign(buffer.begin(), buffer.begin() + kept);
        // A failed fill ends the loop too, but only after take has seen it.
        const bool done = fill.result != kTarnOk || fill.percent >= 100;
        take(std::move(fill));
        if (done) return;
    }
}

// The platform's host reads a header or footer that the last page layout announces (kind 1 as
// the stored string, kind 2 as the formatted range) or that a reference token named.
std::optional<uint32_t> subStreamMode(uint32_t kind, bool referenced) {
    // Kind 1 wins even when a reference was seen. A reference decides only where the layout names
    // neither kind: kind 0 with one gives the formatted range, kind 0 without one gives nothing to
    // open.
    if (kind == 1) return kTarnStoredString;
    if (kind == 2 || referenced) return kTarnFormattedRange;
    return std::nullopt;
}

}  // namespace

// Walks the tokens of one fill by their lengths and adds what it finds to the announcement, which
// builds up over the fills. Each call starts at offset 0 and keeps no position, so a fill has to
// begin at a token's start.
void scanAnnouncements(const std::vector<uint8_t>& fill, HeaderFooterAnnouncement* announcement) {
    // Where the few fields looked at stand: the contract's layouts.
    constexpr uint32_t kPageLayoutLength = TARN_PAGE_LAYOUT_SIZE;
    constexpr uint32_t kHeaderKindAt = TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET;
    constexpr uint32_t kFooterKindAt = TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET;
    constexpr uint32_t kReferenceLength = TARN_REFERENCE_SIZE;
    constexpr uint32_t kReferenceWhichAt = TARN_REFERENCE_WHICH_OFFSET;
    constexpr uint32_t kFieldLength = TARN_FIELD_SIZE;
    constexpr uint32_t kFieldKindAt = TARN_FIELD_KIND_OFFSET;
    // An object's name, then its NUL, then fixed fields.
    constexpr uint32_t kObjectWithoutName = TARN_OBJECT_FIXED_SIZE;

    size_t at = 0;
    while (at + kHeaderBytes <= fill.size()) {
        const auto tag = static_cast<TokenTag>(fill[at]);
        const uint32_t length = wordAt(fill, at + TARN_TOKEN_LENGTH_OFFSET);
        // A length shorter than the header could leave the walk standing still, and one beyond the
        // fill's end would lead the reads below outside it. The scan stops there and keeps what it
        // has found. The subtraction cannot wrap, as the loop's condition keeps `at` within the
        // fill.
        if (length < kHeaderBytes || length > fill.size() - at) return;
        if (tag == TokenTag::kPageLayout && length == kPageLayoutLength) {
            // A later layout overwrites the kinds of an earlier one, whereas a reference once seen
            // stays set.
            announcement->sawPageLayout = true;
            announcement->headerKind = wordAt(fill, at + kHeaderKindAt);
            announcement->footerKind = wordAt(fill, at + kFooterKindAt);
        } else if (tag == TokenTag::kObject && length > kObjectWithoutName) {
            // The name's length follows from the token's length, with no search for the NUL. An
            // object with an empty name fails the test above and is not announced.
            const size_t nameLength = length - kObjectWithoutName;
            announcement->objectNames.emplace_back(reinterpret_cast<const char*>(fill.data() + at + kHeaderBytes), nameLength);
        } else if (tag == TokenTag::kSpecial && length == kReferenceLength) {
            (fill[at + kReferenceWhichAt] == 0 ? announcement->headerReferenced : announcement->footerReferenced) = true;
        }
        const bool field = tag == TokenTag::kSpecial && length == kFieldLength;
        // A field's filler is not counted in its token length, so it is stepped over separately.
        // If that leads past the end of the fill, the loop's condition ends the walk.
        const uint32_t filler = field ? fieldFillerBytes(fill[at + kFieldKindAt]) : 0;
        at += length;
        at += filler;
    }
}

namespace {
// Initialisation, the main text's fills and the header's and footer's, on an allocated context.
void readDocument(const ReaderInterface& table, TarnLastFailureFn lastFailure, void* context, HostEnvironment& host,
                  const void* documentSource, const ConversionOptions& options, Conversion& conversion);
}  // namespace

// Without a context the result comes back with allocated still false and nothing to free.
// Otherwise the context is freed on both ways out, and freeResult is set only when no exception
// passed.
Conversion convertDocument(const ReaderEntryPoints& reader, HostEnvironment& host, const void* documentSource,
                           const ConversionOptions& options) {
    Conversion conversion;
    // Each document registers its own fonts (ids from 1) and its own object callbacks.
    host.resetDocumentState();
    ReaderInterface table{};
    reader.getReaderInterface(&table);

    uint32_t status = 0xFFFFFFFFu;
    void* context = table.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    if (!context) return conversion;
    conversion.allocated = true;

    try {
        readDocument(table, reader.lastFailure, context, host, documentSource, options, conversion);
    } catch (...) {
        // The option callbacks and the vectors' growth can throw. The caller never sees the
        // context, so it has to be freed here before the exception goes on.
        table.freeContext(context);
        throw;
    }
    conversion.freeResult = table.freeContext(context);
    return conversion;
}

namespace {

// Nothing is filled unless initialisation succeeded. Objects, and early parts when asked for, are
// read between two main fills, inside the main fill's handler; a last try at the parts follows
// once the main text is finished.
void readDocument(const ReaderInterface& table, TarnLastFailureFn lastFailure, void* context, HostEnvironment& host,
                  const void* documentSource, const ConversionOptions& options, Conversion& conversion) {
    // The reader's reason is asked for right after the call that failed: the next call forgets it.
    const auto checked = [&](uint32_t result) {
        if (result != kTarnOk && lastFailure) conversion.failureReason = lastFailure(context);
        return result;
    };
    conversion.initResult = checked(table.initDoc(context, 0, 0, documentSource));
    if (conversion.initResult == kTarnOk) {
        // A capacity of zero is passed to fillBuffer as zero, and the buffer is then sized by the
        // contract's default.
        const uint32_t capacity = options.bufferCapacity ? options.bufferCapacity : uint32_t{kTarnDefaultBufferCapacity};
        std::vector<uint8_t> buffer(capacity + options.guardBytes);
        const uint64_t allocationsBefore = host.allocator().allocationCount();
        // Made only after initDoc, since the client copies the callback registration that the
        // reader hands over during initialisation.
        const ObjectStreamClient objects(host.objectIo(), context);
        size_t objectsRead = 0;
        uint64_t objectBytesKept = 0;  // at most objectBytesLimit
        // Reads one part once the stream has announced it. Early, an open the reader refuses is
        // left for later; the last try keeps whatever the open and the close gave.
        const auto readPart = [&](uint32_t which, bool lastTry) {
            // A filled slot means the part has been read, so repeated calls after later main fills
            // do nothing.
            std::optional<SubStreamRead>& slot = which == kTarnHeader ? conversion.header : conversion.footer;
            if (slot) return;
            const HeaderFooterAnnouncement& a = conversion.announced;
            const std::optional<uint32_t> mode = which == kTarnHeader ? subStreamMode(a.headerKind, a.headerReferenced)
                                                                      : subStreamMode(a.footerKind, a.footerReferenced);
            if (!mode) return;
            SubStreamRead read;
            read.mode = *mode;
            read.openResult = checked(table.openStream(context, which, *mode));
            // The slot stays empty here, which is what lets a later call try the same part again.
            if (read.openResult != kTarnOk && !lastTry) return;
            if (read.openResult == kTarnOk)
                fillUntilDone(table, context, buffer, capacity, options, &conversion.guardOverwritten, checked,
                              [&](FillRecord&& fill) {
                                  ++read.fillCount;
                                  read.lastFillResult = fill.result;
                                  if (options.onPartFill) options.onPartFill(which, fill);
                                  if (options.keepPartFills) read.fills.push_back(std::move(fill));
                              });
            read.closeResult = checked(table.closeStream(context, which));
            slot = std::move(read);
        };
        fillUntilDone(table, context, buffer, capacity, options, &conversion.guardOverwritten, checked,
                      [&](FillRecord&& fill) {
            // A caller's own announceMainFill replaces the scan altogether, so it must record the
            // object names and the part kinds that the steps below rely on.
            if (options.announceMainFill)
                options.announceMainFill(fill, &conversion.announced);
            else
                scanAnnouncements(fill.bytes, &conversion.announced);
            // objectsRead carries over from fill to fill, so only newly announced names are taken
            // up. A name announced twice is read twice.
            for (; objectsRead < conversion.announced.objectNames.size(); ++objectsRead) {
                const std::string& name = conversion.announced.objectNames[objectsRead];
                const bool wanted = options.wantedObject == name;
                const bool keepBytes = wanted || (options.readObjects && options.keepObjectBytes);
                if (!options.readObjects && !wanted) continue;
                // With a limit of 1000 and 600 bytes counted, 400 are left: an object of 500 is
                // left out and uses up nothing, and one of 300 after it still fits. The wanted
                // object has no limit and is not counted.
                const uint64_t room = wanted ? UINT64_MAX : options.objectBytesLimit - objectBytesKept;
                conversion.objects.push_back(objects.readWhole(name, keepBytes, 4096, room));
                if (!conversion.objects.back().leftOut && !wanted) objectBytesKept += conversion.objects.back().size;
            }
            // Set anew by each fill, so the last one decides. A failure after good fills, or
            // running out of fills, leaves it false.
            conversion.mainFinished = fill.result == kTarnOk && fill.percent >= 100;
            ++conversion.mainFillCount;
            conversion.lastMainResult = fill.result;
            conversion.lastMainPercent = fill.percent;
            if (options.onMainFill) options.onMainFill(fill);
            const bool readParts = options.readPartsEarly && fill.result == kTarnOk;
            // This move takes the record's bytes away, so whatever needs them, onMainFill
            // included, comes before it.
            if (options.keepMainFills) conversion.fills.push_back(std::move(fill));
            if (readParts) {
                readPart(kTarnHeader, false);
                readPart(kTarnFooter, false);
            }
        });
        // Covers the object and part reads made between main fills as well, but not those made
        // below.
        conversion.allocationsDuringFills = host.allocator().allocationCount() - allocationsBefore;
        // A wanted object the stream never announced is still tried by its name, even when the
        // main text failed part way.
        if (options.wantedObject &&
            std::find(conversion.announced.objectNames.begin(), conversion.announced.objectNames.end(),
                      *options.wantedObject) == conversion.announced.objectNames.end())
            conversion.objects.push_back(objects.readWhole(*options.wantedObject, true));

        // Parts refused earlier, or announced but not yet tried, get their last chance here. After
        // an unfinished main text they are not tried again.
        if ((options.readHeaderAndFooter || options.readPartsEarly) && conversion.mainFinished) {
            readPart(kTarnHeader, true);
            readPart(kTarnFooter, true);
        }
    }
}

}  // namespace

}  // namespace tarn::host
