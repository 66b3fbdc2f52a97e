/* SPDX-License-Identifier: MIT */
/* The consumer host linked against both libraries (tarnwks::tarnwks and tarnwks::brindlio, or
 * -ltarnwks -lbrindlio): their entries are the linked functions.
 *   linked_host DOCUMENT OUTPUT_STEM */
#include <stdio.h>

#include "consumer_host.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: linked_host DOCUMENT OUTPUT_STEM\n");
        return 2;
    }
    const struct ConsumerLibraries libraries = {
        &tarnGetReaderInterface,
        &brindlioFillStorageIo,
        &brindlioOpenDocumentWithStatus,
        &brindlioEnumerateStreams,
        &brindlioStatusText,
        &tarnVersion,
        &brindlioVersion,
        &tarnResultText,
        &tarnLastFailure,
        &tarnFailureText,
    };
    return consumerConvertDocument(&libraries, argv[1], argv[2]);
}
