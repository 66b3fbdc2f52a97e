// SPDX-License-Identifier: MIT
// Calls every export of tarnwks.dll the way the platform's host does, resolved by ordinal from
// LoadLibrary, through a pointer of the export's exact __stdcall type, and checks after each call
// that the stack pointer is back where it was before the arguments were pushed. A __stdcall
// callee pops its own arguments: an export built with another convention, or taking another
// number of argument words than its declaration says, leaves the stack off by a multiple of four
// bytes, which a host does not survive. The call goes through a small assembly thunk so that no
// compiler-generated stack adjustment can hide or cause a difference.
//
//   stdcall_stack_check.exe [PATH-OF-tarnwks.dll]     (default: tarnwks.dll beside the program)
//
// One line per check, "ok NAME" or "FAIL NAME: why"; exit code 0 when every check passed.
#if !defined(_WIN32) || !defined(__i386__)
#  error "this program checks the 32-bit Windows calling convention and is built only for it"
#endif

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "reader/core/context.h"  // its layout assertions hold here, where the interface is 32-bit
#include "tarnwks/entry_points.h"

static_assert(TARN_IS_32BIT_X86, "the layout assertions of the interface headers are active");
static_assert(sizeof(void*) == 4 && sizeof(TarnWord) == 4, "every interface word is 32 bits");

// The thunk: pushes count words (the first one last, as a C caller does), calls the function,
// and reports how far the stack pointer moved (0 when the callee popped exactly count words) and
// which callee-saved registers came back changed (bit 0 ebx, bit 1 esi, bit 2 edi). The result
// word is what the callee left in eax. It restores its own stack whatever the callee did.
extern "C" __attribute__((naked)) uint32_t stackCheckedCall(const void* /*function*/, const uint32_t* /*words*/,
                                                            uint32_t /*count*/, int32_t* /*stackDrift*/,
                                                            uint32_t* /*clobberedRegisters*/) {
    __asm__(R"(
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $4, %esp
    movl  %esp, -16(%ebp)        # the stack pointer before the arguments
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  movl  $0x5EB05EB0, %ebx       # markers the callee must give back (esi holds words)
    movl  $0x5ED15ED1, %edi
    call  *8(%ebp)
    xorl  %ecx, %ecx             # eax is the callee's result: keep it
    cmpl  $0x5EB05EB0, %ebx
    je    3f
    orl   $1, %ecx
3:  cmpl  12(%ebp), %esi
    je    4f
    orl   $2, %ecx
4:  cmpl  $0x5ED15ED1, %edi
    je    5f
    orl   $4, %ecx
5:  movl  24(%ebp), %edx         # *clobberedRegisters
    movl  %ecx, (%edx)
    movl  %esp, %ecx
    subl  -16(%ebp), %ecx
    movl  20(%ebp), %edx         # *stackDrift = now - before
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp        # our own frame, whatever the callee popped
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
    )");
}

namespace {

int failures = 0;

void report(bool passed, const std::string& name, const std::string& why) {
    if (passed) {
        std::printf("ok %s\n", name.c_str());
    } else {
        std::printf("FAIL %s: %s\n", name.c_str(), why.c_str());
        ++failures;
    }
}

void expectEqual(const std::string& name, uint32_t actual, uint32_t expected) {
    report(actual == expected, name, "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

template <typename T>
uint32_t toWord(T value) {
    static_assert(sizeof(T) == 4, "every argument of the interface is one 32-bit word");
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
    else return static_cast<uint32_t>(value);
}

// Calls function with args through the thunk. The argument count and word types come from the
// function pointer's own type, the one declared in entry_points.h, so the check is of exactly
// that signature; the stack check is reported under name.
template <typename Result, typename... Args>
Result callChecked(const std::string& name, Result(TARN_STDCALL* function)(Args...),
                   std::type_identity_t<Args>... args) {
    const uint32_t words[sizeof...(Args) + 1] = {toWord(args)..., 0};
    int32_t drift = 0;
    uint32_t clobbered = 0;
    const uint32_t result = stackCheckedCall(reinterpret_cast<const void*>(function), words,
                                             sizeof...(Args), &drift, &clobbered);
    report(drift == 0 && clobbered == 0, name + " keeps the stack and callee-saved registers",
           "stack pointer moved by " + std::to_string(drift) + " bytes, clobbered register mask " +
               std::to_string(clobbered));
    if constexpr (std::is_void_v<Result>) return;
    else if constexpr (std::is_pointer_v<Result>) return reinterpret_cast<Result>(static_cast<uintptr_t>(result));
    else return static_cast<Result>(result);
}

// The thunk itself must see a wrong count: a two-word __stdcall function called with three
// words pops one word too few, and a __cdecl one pops nothing.
uint32_t TARN_STDCALL twoWordStdcall(uint32_t a, uint32_t b) { return a + b; }
uint32_t __cdecl twoWordCdecl(uint32_t a, uint32_t b) { return a + b; }

void checkTheThunkSeesAWrongCount() {
    const uint32_t words[3] = {1, 2, 3};
    struct Case {
        const char* name;
        const void* function;
        uint32_t count;
        int32_t expectedDrift;
    };
    const Case cases[] = {
        {"thunk: matching __stdcall call", reinterpret_cast<const void*>(&twoWordStdcall), 2, 0},
        {"thunk: one word too many is seen", reinterpret_cast<const void*>(&twoWordStdcall), 3, -4},
        {"thunk: a __cdecl callee is seen", reinterpret_cast<const void*>(&twoWordCdecl), 2, -8},
    };
    for (const Case& c : cases) {
        int32_t drift = 1;
        uint32_t clobbered = 0;
        const uint32_t sum = stackCheckedCall(c.function, words, c.count, &drift, &clobbered);
        report(drift == c.expectedDrift && clobbered == 0 && sum == 3, c.name,
               "drift " + std::to_string(drift) + ", clobbered " + std::to_string(clobbered) + ", result " +
                   std::to_string(sum));
    }
}

// A tiny host: an allocator whose two functions are __stdcall like every host function, and a
// callback that only counts. No library loading, so tarnInitDoc cannot reach a document.
struct TinyHost {
    HostServices services{};
    long liveBlocks = 0;
    long foreignBlockCalls = 0;  // calls that did not pass the allocator block's own address
    long callbackCalls = 0;
};
TinyHost tinyHost;

void* TARN_STDCALL tinyAlloc(HostAllocator* block, uint32_t size) {
    if (block != &tinyHost.services.allocator) ++tinyHost.foreignBlockCalls;
    void* pointer = std::calloc(1, size);
    if (pointer) ++tinyHost.liveBlocks;
    return pointer;
}

void TARN_STDCALL tinyFree(HostAllocator* block, void* pointer) {
    if (block != &tinyHost.services.allocator) ++tinyHost.foreignBlockCalls;
    if (pointer) --tinyHost.liveBlocks;
    std::free(pointer);
}

uint32_t TARN_STDCALL tinyCallback(TarnWord, uint32_t, void*) {
    ++tinyHost.callbackCalls;
    return 0;
}

struct Export {
    const char* name;
    uint32_t ordinal;
};
const Export kExports[] = {
    {"tarnGetReaderInterface", 26}, {"tarnAllocateContext", 27}, {"tarnCloseStream", 28},
    {"tarnFillBuffer", 29},         {"tarnFreeContext", 30},     {"tarnInitDoc", 31},
    {"tarnOpenStream", 32},         {"tarnResultText", 34},      {"tarnLastFailure", 35},
    {"tarnFailureText", 36},
};

// Through void*, as a host holds an entry before it knows its type.
void* byOrdinal(HMODULE module, uint32_t ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}
void* byName(HMODULE module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }

template <typename Function>
Function entry(HMODULE module, uint32_t ordinal) {
    return reinterpret_cast<Function>(byOrdinal(module, ordinal));
}

// Ordinal and name lead to the same address, and the names are undecorated.
bool checkResolution(HMODULE module) {
    bool all = true;
    for (const Export& e : kExports) {
        void* const numbered = byOrdinal(module, e.ordinal);
        void* const named = byName(module, e.name);
        const bool same = numbered && numbered == named;
        report(same, std::string(e.name) + " is ordinal " + std::to_string(e.ordinal),
               numbered ? "the name resolves elsewhere or not at all" : "no export with this ordinal");
        all = all && same;
    }
    return all;
}

void checkInterfaceTable(HMODULE module) {
    constexpr TarnWord kHostMarker = 0x4F535448;
    ReaderInterface table;
    TarnWord* slots = reinterpret_cast<TarnWord*>(&table);
    for (int i = 0; i < 8; ++i) slots[i] = kHostMarker;
    callChecked("tarnGetReaderInterface", entry<TarnGetReaderInterfaceFn>(module, 26), &table);
    const bool filled = table.allocateContext == entry<TarnAllocateContextFn>(module, 27) &&
                        table.closeStream == entry<TarnCloseStreamFn>(module, 28) &&
                        table.fillBuffer == entry<TarnFillBufferFn>(module, 29) &&
                        table.freeContext == entry<TarnFreeContextFn>(module, 30) &&
                        table.initDoc == entry<TarnInitDocFn>(module, 31) &&
                        table.openStream == entry<TarnOpenStreamFn>(module, 32);
    report(filled, "the interface table holds the exports", "a slot differs from its export");
    report(table.hostSlot4 == kHostMarker && table.hostSlot5 == kHostMarker, "the host's slots 4 and 5 are kept",
           "the reader wrote into the host's slots");
}

void checkCallsOnNullContexts(HMODULE module) {
    uint8_t buffer[kTarnMinimumBufferCapacity];
    uint32_t byteCount = 0;
    int32_t percent = 0;
    expectEqual("tarnFreeContext(NULL) result",
                callChecked("tarnFreeContext", entry<TarnFreeContextFn>(module, 30), nullptr), kTarnOk);
    expectEqual("tarnFillBuffer(NULL, ...) result",
                callChecked("tarnFillBuffer", entry<TarnFillBufferFn>(module, 29), nullptr, buffer, &byteCount,
                            &percent, uint32_t{sizeof buffer}),
                kTarnFailed);
    expectEqual("tarnOpenStream(NULL, 2, 1) result",
                callChecked("tarnOpenStream", entry<TarnOpenStreamFn>(module, 32), nullptr, 2u, 1u), kTarnOk);
    expectEqual("tarnCloseStream(NULL, header) result",
                callChecked("tarnCloseStream", entry<TarnCloseStreamFn>(module, 28), nullptr, uint32_t{kTarnHeader}),
                kTarnFailed);
    expectEqual("tarnInitDoc(NULL, ...) result",
                callChecked("tarnInitDoc", entry<TarnInitDocFn>(module, 31), nullptr, TarnWord{0}, TarnWord{0},
                            static_cast<const void*>("none.wps")),
                kTarnFailed);
    expectEqual("tarnLastFailure(NULL) is its own reason",
                callChecked("tarnLastFailure", entry<TarnLastFailureFn>(module, 35), static_cast<const void*>(nullptr)),
                kTarnFailureNoContext);
    const char* const resultText = callChecked("tarnResultText", entry<TarnResultTextFn>(module, 34), uint32_t{kTarnFailed});
    report(resultText && *resultText, "tarnResultText(6) gives a sentence", "null or empty");
    const char* const failureText =
        callChecked("tarnFailureText", entry<TarnFailureTextFn>(module, 36), uint32_t{kTarnFailureReasonCount});
    report(failureText && *failureText, "tarnFailureText past the last reason gives a sentence", "null or empty");
}

// One real context from the tiny host's allocator, used by the calls that are safe on a context
// without a document, then given back.
void checkOneRealContext(HMODULE module) {
    tinyHost.services.allocator.alloc = &tinyAlloc;
    tinyHost.services.allocator.free = &tinyFree;
    uint32_t status = 0xFFFFFFFFu;
    void* context = callChecked("tarnAllocateContext (real)", entry<TarnAllocateContextFn>(module, 27),
                                TarnWord{0x600D}, &tinyCallback, &status, &tinyHost.services, TarnWord{0});
    report(context != nullptr && status == 0 && tinyHost.liveBlocks == 1,
           "tarnAllocateContext takes one block from the host", "context, status or block count wrong");
    if (!context) return;

    expectEqual("tarnInitDoc without the host's library loading fails",
                callChecked("tarnInitDoc (real)", entry<TarnInitDocFn>(module, 31), context, TarnWord{0},
                            TarnWord{0}, static_cast<const void*>("none.wps")),
                kTarnFailed);
    expectEqual("that init's reason is the missing library loading",
                callChecked("tarnLastFailure (real)", entry<TarnLastFailureFn>(module, 35), static_cast<const void*>(context)),
                kTarnFailureNoLibraryLoading);
    // A context whose init failed has no document: every call that would read one fails,
    // writes nothing and calls nothing, and a second init is refused.
    expectEqual("tarnCloseStream on a context without a document fails",
                callChecked("tarnCloseStream (real)", entry<TarnCloseStreamFn>(module, 28), context,
                            uint32_t{kTarnFooter}),
                kTarnFailed);
    for (uint32_t which : {uint32_t{kTarnHeader}, uint32_t{kTarnFooter}})
        for (uint32_t mode : {uint32_t{kTarnStoredString}, uint32_t{kTarnFormattedRange}})
            expectEqual("tarnOpenStream(" + std::to_string(which) + ", " + std::to_string(mode) +
                            ") on a context without a document fails",
                        callChecked("tarnOpenStream (real)", entry<TarnOpenStreamFn>(module, 32), context, which, mode),
                        kTarnFailed);
    uint32_t byteCount = 0xDEADBEEFu;
    int32_t percent = -7;
    static uint8_t buffer[kTarnMinimumBufferCapacity];
    for (uint8_t& b : buffer) b = 0xA5;
    expectEqual("tarnFillBuffer on a context without a document fails",
                callChecked("tarnFillBuffer (real)", entry<TarnFillBufferFn>(module, 29), context, buffer, &byteCount,
                            &percent, uint32_t{sizeof buffer}),
                kTarnFailed);
    bool untouched = byteCount == 0xDEADBEEFu && percent == -7;
    for (uint8_t b : buffer) untouched = untouched && b == 0xA5;
    report(untouched, "a refused fill writes nothing", "the buffer or a result word was written");
    expectEqual("a second tarnInitDoc is refused",
                callChecked("tarnInitDoc (real)", entry<TarnInitDocFn>(module, 31), context, TarnWord{0}, TarnWord{0},
                            static_cast<const void*>("none.wps")),
                kTarnFailed);
    report(tinyHost.liveBlocks == 1, "the refused calls take no block", std::to_string(tinyHost.liveBlocks) + " blocks live");
    expectEqual("tarnFillBuffer without a buffer fails",
                callChecked("tarnFillBuffer (real)", entry<TarnFillBufferFn>(module, 29), context, nullptr,
                            &byteCount, &percent, 0u),
                kTarnFailed);
    expectEqual("that fill's reason is the context without a document",
                callChecked("tarnLastFailure (real)", entry<TarnLastFailureFn>(module, 35), static_cast<const void*>(context)),
                kTarnFailureNotInitialised);
    expectEqual("tarnFreeContext result",
                callChecked("tarnFreeContext (real)", entry<TarnFreeContextFn>(module, 30), context), kTarnOk);
    report(tinyHost.liveBlocks == 0, "tarnFreeContext gives every block back",
           std::to_string(tinyHost.liveBlocks) + " blocks still live");
    report(tinyHost.foreignBlockCalls == 0, "the allocator always receives its own block",
           std::to_string(tinyHost.foreignBlockCalls) + " calls with another address");
    report(tinyHost.callbackCalls == 0, "no callback without a document",
           std::to_string(tinyHost.callbackCalls) + " calls");
}

std::string defaultLibraryPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length < MAX_PATH ? length : 0);
    const size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "tarnwks.dll";
}

}  // namespace

int main(int argc, char** argv) {
    checkTheThunkSeesAWrongCount();
    const std::string path = argc > 1 ? argv[1] : defaultLibraryPath();
    HMODULE module = LoadLibraryA(path.c_str());
    report(module != nullptr, "LoadLibrary " + path, "error " + std::to_string(GetLastError()));
    // Every call below goes through an ordinal; without all of them there is nothing safe to call.
    if (module && checkResolution(module)) {
        checkInterfaceTable(module);
        checkCallsOnNullContexts(module);
        checkOneRealContext(module);
    }
    if (module) FreeLibrary(module);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
