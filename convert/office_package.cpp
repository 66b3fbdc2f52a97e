// SPDX-License-Identifier: MIT
#include "convert/office_package.h"

#include <new>

namespace tarn::convert {

using host::Failure;
using host::FailureReason;

bool finishPackage(ZipArchive& zip, bool partsAdded, const std::vector<Picture>& pictures, std::ostream& out,
                   Failure* failure) {
    bool ok = partsAdded;
    for (const Picture& picture : pictures) {
        if (!ok) break;
        ok = zip.add(picture.member,
                     std::string_view(reinterpret_cast<const char*>(picture.bytes->data()), picture.bytes->size()),
                     ZipArchive::Storage::kStored);
    }
    std::string bytes;
    if (!ok || !zip.finish(&bytes)) {
        *failure = zip.failure();
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

bool writeWithinMemory(const std::function<bool()>& write, Failure* failure) {
    try {
        return write();
    } catch (const std::bad_alloc&) {
        *failure = Failure{FailureReason::kOutOfMemory};
        return false;
    }
}

}  // namespace tarn::convert
