// SPDX-License-Identifier: MIT
// The host keeps each library file it has loaded for the process's lifetime: however many
// documents a process converts, one after another or on many threads at once, the platform's
// loader is asked for each file once, and every document's load and release of the storage
// library is a reference taken and given back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/document_session.h"
#include "host/library_loader.h"
#include "testkit/temporary_file.h"
#include "testkit/test_documents.h"

namespace tarn::testing {
namespace {

const std::string& storagePath() {
    static const std::string path = host::findLibraryBesideExecutable("brindlio");
    return path;
}
const std::string& readerPath() {
    static const std::string path = host::findLibraryBesideExecutable("tarnwks");
    return path;
}

// Converts the document and checks the reader balanced the host's library handles.
void convertBalanced(const std::string& file) {
    host::DocumentSession session;
    host::Failure failure;
    EXPECT_TRUE(session.convert(file, &failure)) << host::failureText(failure);
    EXPECT_EQ(session.host().libraryLoads(), session.host().libraryReleases());
    EXPECT_EQ(session.host().liveLibraryHandles(), 0u);
    EXPECT_EQ(session.host().invalidLibraryReleases(), 0u);
}

class LibraryRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        const TestDocument document = builtDocuments().front();
        ASSERT_TRUE(document.isWorksDocument);
        file_ = std::make_unique<TemporaryFile>(document.compoundFile, ".wps");
        convertBalanced(file_->path());  // the first document loads both files
        loadsBefore_ = host::LoadedLibrary::platformLoads();
        // The reader library is held by the process's one ReaderLibrary, the storage library by
        // the process's one StorageLibrary (which opens the documents the host has opened); and
        // the storage library by each document's host too, only while the document is open.
        readerReferences_ = host::LoadedLibrary::references(readerPath());
        storageReferences_ = host::LoadedLibrary::references(storagePath());
        EXPECT_EQ(storageReferences_, 1u);
    }
    std::unique_ptr<TemporaryFile> file_;
    uint64_t loadsBefore_ = 0;
    uint64_t readerReferences_ = 0;
    uint64_t storageReferences_ = 0;
};

TEST_F(LibraryRegistry, ManyDocumentsLoadEachFileOnceAndGiveEveryReferenceBack) {
    for (int i = 0; i < 200; ++i) convertBalanced(file_->path());
    EXPECT_EQ(host::LoadedLibrary::platformLoads(), loadsBefore_);
    EXPECT_EQ(host::LoadedLibrary::references(storagePath()), storageReferences_);
    EXPECT_EQ(host::LoadedLibrary::references(readerPath()), readerReferences_);
}

TEST_F(LibraryRegistry, ReferencesCountEachOpenAndTheModuleStaysLoaded) {
    std::string error;
    auto first = host::LoadedLibrary::open(storagePath(), host::storageLibraryOrdinals(), &error);
    ASSERT_TRUE(first) << error;
    auto second = host::LoadedLibrary::open(storagePath(), host::storageLibraryOrdinals(), &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(host::LoadedLibrary::references(storagePath()), storageReferences_ + 2);
    void* entry = first->entryByNumber(26);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(second->entryByNumber(26), entry);
    first.reset();
    second.reset();
    EXPECT_EQ(host::LoadedLibrary::references(storagePath()), storageReferences_);
    // No reference of these is left, yet opening again finds the same module without loading it.
    auto third = host::LoadedLibrary::open(storagePath(), host::storageLibraryOrdinals(), &error);
    ASSERT_TRUE(third) << error;
    EXPECT_EQ(third->entryByNumber(26), entry);
    EXPECT_EQ(host::LoadedLibrary::platformLoads(), loadsBefore_);
}

TEST_F(LibraryRegistry, AFileThatDoesNotLoadIsNotRemembered) {
    std::string error;
    const std::string missing = file_->path() + ".missing.so";
    EXPECT_FALSE(host::LoadedLibrary::open(missing, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(host::LoadedLibrary::references(missing), 0u);
    EXPECT_FALSE(host::LoadedLibrary::open(missing, {}, &error));
    EXPECT_EQ(host::LoadedLibrary::platformLoads(), loadsBefore_ + 2);
}

// On many threads at once (the TSan build runs this too): still one load per file, and every
// reference back once all threads are done.
TEST_F(LibraryRegistry, ThreadsShareTheLoadedFiles) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 25; ++i) convertBalanced(file_->path());
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(host::LoadedLibrary::platformLoads(), loadsBefore_);
    EXPECT_EQ(host::LoadedLibrary::references(storagePath()), storageReferences_);
    EXPECT_EQ(host::LoadedLibrary::references(readerPath()), readerReferences_);
}

TEST(LibraryPaths, AreResolvedOnceAndStayTheSame) {
    const std::string first = host::findLibraryBesideExecutable("brindlio");
    EXPECT_EQ(host::findLibraryBesideExecutable("brindlio"), first);
    EXPECT_NE(host::findLibraryBesideExecutable("tarnwks"), first);
}

}  // namespace
}  // namespace tarn::testing
