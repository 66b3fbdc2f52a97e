#include "document/object_stream_callbacks.h"

#include "reader/context.h"

namespace tarn {

namespace {

constexpr uint32_t kTellRefused = 0xFFFFFFFFu;

// The object's name is its index in decimal: leading blanks and one sign are allowed, reading
// stops at the first non-digit, and a name without digits reads as 0. Digits past what fits in
// 32 bits make the value saturate, so a long name can never wrap around to a valid index.
int64_t parseObjectIndex(const char* name) {
    if (!name) return -1;
    while (*name == ' ' || *name == '\t') ++name;
    bool negative = false;
    if (*name == '+' || *name == '-') negative = *name++ == '-';
    int64_t value = 0;
    for (; *name >= '0' && *name <= '9'; ++name)
        if (value <= 0xFFFFFFFFll) value = value * 10 + (*name - '0');
    return negative ? -value : value;
}

// The entry the descriptor names, or null when the callback must refuse.
ObjectEntry* findEntry(ObjectStreamDescriptor* object, ReaderContext** contextOut) {
    if (!object) return nullptr;
    ReaderContext* context = static_cast<ReaderContext*>(object->context);
    *contextOut = context;
    if (!context) return nullptr;
    const int64_t index = parseObjectIndex(object->objectName);
    if (index < 0 || index >= context->objectCount || !context->objects) return nullptr;
    return &context->objects[index];
}

}  // namespace

// Objects are not served yet: no document has an object table, so every entry lookup refuses.
uint32_t TARN_STDCALL objectStreamOpen(ObjectStreamDescriptor* object) {
    ReaderContext* context = nullptr;
    (void)findEntry(object, &context);
    return 0;
}

uint32_t TARN_STDCALL objectStreamRead(ObjectStreamDescriptor* object, void*, int32_t) {
    return objectStreamOpen(object);
}

uint32_t TARN_STDCALL objectStreamSeek(ObjectStreamDescriptor* object, int32_t, uint32_t) {
    return objectStreamOpen(object);
}

uint32_t TARN_STDCALL objectStreamTell(ObjectStreamDescriptor*) { return kTellRefused; }

// A descriptor without a context has nothing open and closes successfully.
uint32_t TARN_STDCALL objectStreamClose(ObjectStreamDescriptor* object) {
    return object && object->context == nullptr ? 1 : 0;
}

}  // namespace tarn
