// SPDX-License-Identifier: MIT
// The five callbacks through which the host reads an embedded object's bytes as a stream of its
// own. They are registered with the host when a document is initialised.
#ifndef TARN_READER_DOCUMENT_OBJECT_STREAM_CALLBACKS_H
#define TARN_READER_DOCUMENT_OBJECT_STREAM_CALLBACKS_H

#include "tarnwks/host_services.h"

namespace tarn {

uint32_t TARN_STDCALL objectStreamOpen(ObjectStreamDescriptor* object);
uint32_t TARN_STDCALL objectStreamRead(ObjectStreamDescriptor* object, void* destination, int32_t count);
uint32_t TARN_STDCALL objectStreamSeek(ObjectStreamDescriptor* object, int32_t offset, uint32_t origin);
uint32_t TARN_STDCALL objectStreamTell(ObjectStreamDescriptor* object);
uint32_t TARN_STDCALL objectStreamClose(ObjectStreamDescriptor* object);

}  // namespace tarn

#endif
