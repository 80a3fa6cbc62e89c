/*
 * Checks the user-facing text of every StorageError factory and CaptureError kind shown, and that
 * what() returns the same text as UTF-8. It also checks that a StorageError thrown and caught as
 * std::exception keeps its kind and detail and compares by value.
 */
#include "model/CaptureError.h"
#include "model/StorageError.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ostrel;

TEST(StorageErrorTest, Descriptions)
{
    struct Case {
        StorageError error;
        QString description;
    };
    // Each factory appends its detail after a fixed sentence, so an empty detail still leaves the
    // trailing space, as writeFailed("") shows. futureSchema formats the version and path into its
    // sentence, and duplicateName keeps the name verbatim, outer spaces and inner quotes included.
    const Case cases[] = {
        {StorageError::openFailed("x"), "Couldn’t open the database. x"},
        {StorageError::storageUnavailable("x"), "Storage is unavailable. x"},
        {StorageError::corrupted("x"), "The database is damaged. x"},
        {StorageError::readFailed("The database is closed."),
         "Couldn’t read saved layouts. The database is closed."},
        {StorageError::writeFailed(""), "Couldn’t save changes. "},
        {StorageError::futureSchema(4, "/data/Ostrel/Ostrel.sqlite"),
         "Update Ostrel for database version 4. File unchanged: /data/Ostrel/Ostrel.sqlite."},
        {StorageError::migrationFailed("x"),
         "Couldn’t upgrade the database. Original file kept. x"},
        {StorageError::backupFailed("x"), "Couldn’t create a backup. x"},
        {StorageError::recoveryFailed("x"), "Couldn’t recover the database. x"},
        {StorageError::resetFailed("x"), "Reset failed. No saved data removed. x"},
        {StorageError::duplicateName(" Work “2” "), "A layout named “ Work “2” ” already exists."},
        {StorageError::invalidName(), "Enter a layout name."},
        {StorageError::emptyLayout(), "A layout needs at least one window."},
        {StorageError::lastEntry(), "Keep one window, or delete the layout."},
        {StorageError::entryNotFound(), "That saved window is no longer part of the layout."},
        {StorageError::layoutNotFound(), "That layout is no longer available."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.error.errorDescription(), c.description);
        // what() is compared as a C string against the UTF-8 bytes, so the curly apostrophes and
        // quotes must match byte for byte.
        EXPECT_STREQ(c.error.what(), c.description.toUtf8().constData());
    }
}

TEST(StorageErrorTest, ThrownAndCaughtKeepsKindAndDetail)
{
    try {
        throw StorageError::readFailed("row 3");
    } catch (const std::exception &e) {
        // Catching as std::exception shows the factory's result derives from it; the cast then
        // recovers the full StorageError.
        const auto *error = dynamic_cast<const StorageError *>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), StorageError::Kind::readFailed);
        EXPECT_EQ(error->detail(), "row 3");
        EXPECT_EQ(*error, StorageError::readFailed("row 3"));
        // Equality includes the kind, so the same detail under a different kind is unequal.
        EXPECT_FALSE(*error == StorageError::writeFailed("row 3"));
    }
}

TEST(CaptureErrorTest, Descriptions)
{
    using K = CaptureError::Kind;
    // These kinds carry no detail, so each description is fixed text.
    const std::pair<K, QString> cases[] = {
        {K::permissionDenied, "Window access is needed to read open windows."},
        {K::noEligibleWindows, "No supported windows found. Show a window and retry."},
        {K::cancelled, "Window scan cancelled."},
        {K::timedOut, "Window scan timed out. Close unused windows and retry."},
        {K::incompleteDiscovery, "Couldn’t read all windows. No layout changed. Try again."},
    };
    for (const auto &[kind, text] : cases) {
        const CaptureError error(kind);
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_STREQ(error.what(), text.toUtf8().constData());
    }
    EXPECT_EQ(CaptureError(K::cancelled), CaptureError(K::cancelled));
    EXPECT_FALSE(CaptureError(K::cancelled) == CaptureError(K::timedOut));
}
