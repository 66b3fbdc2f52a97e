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
};

class ObjectStreamClient {
public:
    ObjectStreamClient(const ObjectIoRegistration& callbacks, void* context) : io_(callbacks), context_(context) {}

    // Opens the object, reads it to its end in chunks (keeping the bytes when asked), closes it.
    ObjectRead readWhole(const std::string& name, bool keepBytes, int32_t chunk = 4096) const;

private:
    ObjectIoRegistration io_;
    void* context_;
};

}  // namespace tarn::host

#endif
