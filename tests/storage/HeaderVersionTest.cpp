// The schema version in the database header is one byte among many: a flipped bit there must
// neither lock the user out nor cost the last good backup.

#include "FolderTestSupport.h"

#include "Await.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct HeaderVersion {
    // The low byte of the version in the header of a version-3 file.
    char byte;
    bool goodBackup;
};

void PrintTo(const HeaderVersion &value, std::ostream *out)
{
    *out << int(static_cast<unsigned char>(value.byte))
         << (value.goodBackup ? " with a good backup" : " without a backup");
}

// A version that a later release may have written, at most a few above this one's, is to be
// waited for; every other wrong version is damage.
bool readsAsLaterRelease(char byte)
{
    const int version = static_cast<unsigned char>(byte);
    return version > 3 && version <= 19;
}

struct HeaderVersionTest : FolderTest, ::testing::WithParamInterface<HeaderVersion> {};

TEST_P(HeaderVersionTest, RecoversOrWaitsForAnUpdateAndKeepsTheBackup)
{
    const HeaderVersion header = GetParam();
    writeDatabase(paths.database, {"Desk", "Sofa"});
    setByte(paths.database, 63, header.byte);
    const QByteArray damaged = bytesOf(paths.database);
    QByteArray backup;
    if (header.goodBackup) {
        writeDatabase(paths.backup, {"Desk"});
        backup = bytesOf(paths.backup);
    }

    if (readsAsLaterRelease(header.byte)) {
        const StorageError error = storageErrorOf([&] { open(); });
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("Update Ostrel for database version %1. File unchanged: %2.")
                      .arg(int(static_cast<unsigned char>(header.byte)))
                      .arg(paths.database));
        EXPECT_EQ(bytesOf(paths.database), damaged);
    } else {
        StorageOpenResult result = open();
        ASSERT_TRUE(result.store);
        ASSERT_TRUE(result.notice);
        EXPECT_EQ(result.notice->title,
                  header.goodBackup ? QStringLiteral("Your layouts are back")
                                    : QStringLiteral("Starting with a clean slate"));
        QStringList names;
        for (const Layout &layout : await(result.store->loadLayouts())) {
            names << layout.name;
        }
        EXPECT_EQ(names, header.goodBackup ? QStringList{"Desk"} : QStringList{});
        result.store.reset();
        // The damaged file is kept as it was.
        EXPECT_EQ(bytesOf(inFolder(keptName())), damaged);
        EXPECT_EQ(userVersionOf(paths.database), "3");
    }
    if (header.goodBackup) {
        EXPECT_EQ(bytesOf(paths.backup), backup) << "the good backup changed";
    } else {
        EXPECT_FALSE(QFileInfo::exists(paths.backup)) << "the damaged file became the backup";
    }
}

std::vector<HeaderVersion> headerVersions()
{
    std::vector<HeaderVersion> values;
    for (const char byte :
         {'\x00', '\x01', '\x02', '\x04', '\x07', '\x13', '\x14', '\x83', '\xff'}) {
        values.push_back({byte, true});
        values.push_back({byte, false});
    }
    return values;
}

INSTANTIATE_TEST_SUITE_P(Byte63, HeaderVersionTest, ::testing::ValuesIn(headerVersions()),
                         [](const auto &info) {
                             return std::to_string(static_cast<unsigned char>(info.param.byte))
                                 + (info.param.goodBackup ? "WithAGoodBackup" : "WithoutABackup");
                         });

// A file that is truly of an older version still upgrades, and is the backup from then on.
TEST_F(HeaderVersionTest, AGenuineVersion2FileStillUpgrades)
{
    writeDatabaseFromSql(paths.database, version1Schema() + version2Upgrade);
    writeDatabase(paths.backup, {"Older"});

    StorageOpenResult result = open();
    ASSERT_TRUE(result.store);
    EXPECT_EQ(result.notice, std::nullopt);
    EXPECT_EQ(await(result.store->loadLayouts()).size(), 1);
    result.store.reset();
    EXPECT_EQ(userVersionOf(paths.database), "3");
    EXPECT_EQ(userVersionOf(paths.backup), "2");
    EXPECT_EQ(layoutNamesIn(paths.backup), QStringList{"Desk"});
}

// The backup itself may lie about its version: recovery then says so and keeps everything.
TEST_F(HeaderVersionTest, ABackupWhoseHeaderLiesIsNotUsed)
{
    writeGarbage(paths.database);
    writeDatabase(paths.backup, {"Desk"});
    setByte(paths.backup, 63, '\x02');
    const QStringList before = snapshotOf(paths.directory);

    const StorageError error = storageErrorOf([&] { open(); });
    EXPECT_EQ(error.kind(), StorageError::Kind::recoveryFailed);
    EXPECT_TRUE(error.detail().contains("claims schema version 2")) << error.detail().toStdString();
    EXPECT_EQ(snapshotOf(paths.directory), before);
}

} // namespace
