/* SPDX-License-Identifier: MIT */
/* One C file built with nothing but `pkg-config --cflags --libs tarnwks`: the reader fills the
 * host's table and leaves the host's two slots alone, the storage library fills its table and
 * describes a status, both libraries report the headers' version, which it prints, and the
 * reader puts a result and the reason of a call without a context into words.
 *   cc pkg_config_probe.c $(pkg-config --cflags --libs tarnwks) */
#include <stdio.h>
#include <string.h>

#include <tarnwks/entry_points.h>
#include <tarnwks/storage_io.h>
#include <tarnwks/brindlio_api.h>

int main(void) {
    struct ReaderInterface table;
    struct StorageIo io;
    memset(&table, 0, sizeof table);
    memset(&io, 0, sizeof io);
    table.hostSlot4 = 4;
    table.hostSlot5 = 5;
    tarnGetReaderInterface(&table);
    if (table.fillBuffer != &tarnFillBuffer || !table.allocateContext || !table.closeStream ||
        table.hostSlot4 != 4 || table.hostSlot5 != 5) {
        fprintf(stderr, "pkg_config_probe: the reader's table is not filled as it should be\n");
        return 1;
    }
    if (!brindlioFillStorageIo(&io) || !io.openDocument || !io.openNamedStream) {
        fprintf(stderr, "pkg_config_probe: the storage library's table is not filled\n");
        return 1;
    }
    if (strcmp(tarnVersion(), TARN_VERSION_STRING) != 0 || strcmp(brindlioVersion(), TARN_VERSION_STRING) != 0) {
        fprintf(stderr, "pkg_config_probe: the libraries are %s and %s, the headers %s\n", tarnVersion(),
                brindlioVersion(), TARN_VERSION_STRING);
        return 1;
    }
    if (tarnLastFailure(NULL) != kTarnFailureNoContext) {
        fprintf(stderr, "pkg_config_probe: a null context does not give its own reason\n");
        return 1;
    }
    printf("%s\n", brindlioStatusText(kBrindlioNotCompoundFile));
    printf("%s: %s\n", tarnResultText(kTarnFailed), tarnFailureText(tarnLastFailure(NULL)));
    printf("tarnwks %s, brindlio %s\n", tarnVersion(), brindlioVersion());
    return 0;
}
