// SPDX-License-Identifier: MIT
#include "convert/office_package.h"

#include <new>

namespace tarn::convert {

using host::Failure;
using host::FailureReason;

bool streamPart(ZipArchive& zip, std::string_view name, const std::function<void(XmlElementWriter&)>& write) {
    if (!zip.open(name)) return false;
    bool written = true;
    XmlElementWriter xml;
    // The callback cannot stop write, which runs to its end even after the archive fails; the &&
    // keeps further bytes from the archive, and the failure shows in the result.
    xml.streamTo([&](std::string_view bytes) { written = written && zip.write(bytes); });
    write(xml);
    xml.finish();
    return written && zip.close();
}

bool finishPackage(ZipArchive& zip, bool partsAdded, const std::vector<Picture>& pictures, Failure* failure) {
    bool ok = partsAdded;
    for (const Picture& picture : pictures) {
        if (!ok) break;
        ok = zip.add(picture.member,
                     std::string_view(reinterpret_cast<const char*>(picture.bytes->data()), picture.bytes->size()),
                     ZipArchive::Storage::kStored);
    }
    // When a part or picture failed, finish is not called, and failure() still gives the reason.
    if (!ok || !zip.finish()) {
        *failure = zip.failure();
        return false;
    }
    return true;
}

bool writeWithinMemory(const std::function<bool()>& write, Failure* failure) {
    try {
        // Only bad_alloc is caught; any other exception goes on to the caller.
        return write();
    } catch (const std::bad_alloc&) {
        *failure = Failure{FailureReason::kOutOfMemory};
        return false;
    }
}

}  // namespace tarn::convert
