// SPDX-License-Identifier: MIT
// brindlio loaded once per benchmark run, as the host loads it (from beside the executable),
// for the benchmarks that call the storage library themselves.
#ifndef TARN_BENCH_LOADED_STORAGE_LIBRARY_H
#define TARN_BENCH_LOADED_STORAGE_LIBRARY_H

#include <memory>
#include <stdexcept>
#include <string>

#include "host/storage_library.h"
#include "tarnwks/storage_io.h"

namespace tarn::bench {

inline const StorageIo& loadedStorageIo() {
    static const std::unique_ptr<host::StorageLibrary> library = [] {
        std::string error;
        auto loaded = host::StorageLibrary::load(&error);
        if (!loaded) throw std::runtime_error(error);
        return loaded;
    }();
    return library->io();
}

}  // namespace tarn::bench

#endif
