// SPDX-License-Identifier: MIT
// The host's side of the object stream callbacks: with the registration block the reader
// handed over at initialisation and a descriptor naming the object, it opens, reads, seeks and
// closes an embedded object as the platform's host does.
#ifndef TARN_HOST_OBJECT_STREAM_CLIENT_H
#define TARN_HOST_OBJECT_STREAM_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwks/host_services.h"

namespace tarn::host {

struct ObjectRead {
    std::string name;
    bool opened = false;
    bool readFailed = false;  // a read gave the library's failure count
    bool closed = false;
    uint64_t size = 0;        // bytes read through the callbacks
    std::vector<uint8_t> bytes;
    // Not kept: with this object the objects of the document would hold more bytes than the
    // document itself. An honest document's objects are separate parts of its file; a document
    // whose object records all point at one block would multiply it in every output.
    bool leftOut = false;
    // Read to its end and kept: what an output can carry.
    bool whole() const { return opened && !readFailed && !leftOut; }
};

// Why a left-out object is not in an output, after "object N ".
inline constexpr const char* kObjectLeftOut =
    "shares its data with other objects (together they would outgrow the document)";

class ObjectStreamClient {
public:
    ObjectStreamClient(const ObjectIoRegistration& callbacks, void* context) : io_(callbacks), context_(context) {}

    // Opens the object, reads it to its end in chunks (keeping the bytes when asked), closes it.
    // An object of more than `limit` bytes is read no further than that: it is left out
    // (leftOut), its bytes dropped.
    ObjectRead readWhole(const std::string& name, bool keepBytes, int32_t chunk = 4096,
                         uint64_t limit = UINT64_MAX) const;

private:
    ObjectIoRegistration io_;
    void* context_;
};

}  // namespace tarn::host

#endif
