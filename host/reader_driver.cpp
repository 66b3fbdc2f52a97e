#include "host/reader_driver.h"

namespace tarn::host {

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
    if (!e.getReaderInterface || !e.allocateContext || !e.closeStream || !e.fillBuffer || !e.freeContext ||
        !e.initDoc || !e.openStream) {
        if (error) *error = lib.path() + " lacks one of the reader's seven entry points";
        return nullptr;
    }
    return reader;
}

Conversion convertDocument(const ReaderEntryPoints& reader, HostEnvironment& host, const void* documentSource,
                           const ConversionOptions& options) {
    Conversion conversion;
    ReaderInterface table{};
    reader.getReaderInterface(&table);

    uint32_t status = 0xFFFFFFFFu;
    void* context = table.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    if (!context) return conversion;
    conversion.allocated = true;

    conversion.initResult = table.initDoc(context, 0, 0, documentSource);
    if (conversion.initResult == kTarnOk) {
        const uint32_t capacity = options.bufferCapacity ? options.bufferCapacity : uint32_t{kTarnDefaultBufferCapacity};
        constexpr uint8_t kGuardPattern = 0xA5;
        std::vector<uint8_t> buffer(capacity + options.guardBytes, kGuardPattern);
        const uint64_t allocationsBefore = host.allocator().allocationCount();
        for (uint64_t n = 0; n < options.maxFills; ++n) {
            FillRecord fill;
            fill.result = table.fillBuffer(context, buffer.data(), &fill.byteCount, &fill.percent, options.bufferCapacity);
            for (uint32_t g = 0; g < options.guardBytes; ++g)
                if (buffer[capacity + g] != kGuardPattern) conversion.guardOverwritten = true;
            const uint32_t kept = fill.byteCount <= capacity ? fill.byteCount : capacity;
            fill.bytes.assign(buffer.begin(), buffer.begin() + kept);
            const bool done = fill.result != kTarnOk || fill.percent >= 100;
            conversion.fills.push_back(std::move(fill));
            if (done) break;
        }
        conversion.allocationsDuringFills = host.allocator().allocationCount() - allocationsBefore;
    }
    conversion.freeResult = table.freeContext(context);
    return conversion;
}

}  // namespace tarn::host
