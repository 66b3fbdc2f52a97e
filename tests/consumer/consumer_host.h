/* SPDX-License-Identifier: MIT */
/* A small host of the reader, written against the installed package alone (its headers, and the
 * libraries either linked or loaded): it fills a HostServices table with an allocator of its
 * own, answers the reader's callback, hands the reader the storage library when the reader asks
 * for "brindlio.dll", and converts one document with the seven entry points, writing the token
 * stream of the main text and, when the text announces them, of the header and the footer. */
#ifndef TARNWKS_CONSUMER_HOST_H
#define TARNWKS_CONSUMER_HOST_H

#include <tarnwks/entry_points.h>
#include <tarnwks/storage_io.h>
#include <tarnwks/brindlio_api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the host finds the two libraries' entries: linked in, or resolved from loaded files. */
struct ConsumerLibraries {
    TarnGetReaderInterfaceFn getReaderInterface; /* the reader's entry 26 */
    StorageFillTableFn fillStorageIo;            /* the storage library's entry 26 */
    BrindlioOpenDocumentWithStatusFn openDocumentWithStatus;
    BrindlioEnumerateStreamsFn enumerateStreams;
    BrindlioStatusTextFn statusText;
    TarnVersionFn readerVersion;                 /* the reader's entry 33 */
    BrindlioVersionFn storageVersion;            /* the storage library's entry 34 */
    TarnResultTextFn resultText;                 /* the reader's entry 34 */
    TarnLastFailureFn lastFailure;               /* the reader's entry 35 */
    TarnFailureTextFn failureText;               /* the reader's entry 36 */
};

/* Checks that both libraries are of the headers' version, lists the streams of the document at
 * `path` through the storage library, then converts it and
 * writes OUTPUT_STEM.main, and OUTPUT_STEM.header and OUTPUT_STEM.footer when announced, each
 * the bytes of that stream's fills one after the other. Prints one summary line on standard
 * output, with the libraries' versions. 0 on success; 1, with one line on standard error naming
 * the document, when a library is of another version, the document cannot be read (the line
 * gives the reader's result and reason in words), an output cannot be written, or the reader
 * keeps memory of the host's. */
int consumerConvertDocument(const struct ConsumerLibraries* libraries, const char* path, const char* outputStem);

#ifdef __cplusplus
}
#endif

#endif
