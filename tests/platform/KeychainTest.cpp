/*
 * Checks plat::Keychain and plat::Pasteboard through what they store under the test's own home.
 * The keychain tests build attribute maps with the fixture's helpers, pass them to a Keychain, and
 * compare the status and the data handed back. Some also go beneath the interface, to the file's
 * permissions, overwritten bytes and a full disk. Steps within a test build on what earlier ones
 * stored, so their order matters.
 */
#include "platform/keychain/Keychain.h"
#include "platform/foundation/SetAside.h"
#include "platform/keychain/Pasteboard.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using plat::Keychain;

namespace {

class KeychainTest : public testsupport::AppTest {
protected:
    // Generic and Label are the same for every item made here, so only service, account and secret
    // tell two apart, and a search by Generic alone matches them all.
    static QVariantMap item(const QString& service, const QString& account, const QByteArray& secret)
    {
        return {{Keychain::Class, Keychain::GenericPassword},
                {Keychain::Service, service},
                {Keychain::Account, account},
                {Keychain::Generic, QByteArray("com.example.x")},
                {Keychain::Label, "Item label"},
                {Keychain::ValueData, secret}};
    }
    // Works on a copy and sets the class last, so it replaces any class in `match`. A map that
    // must lack its class has to bypass this helper, as the BadParameter case does.
    static QVariantMap query(const QVariantMap& match)
    {
        QVariantMap q = match;
        q.insert(Keychain::Class, Keychain::GenericPassword);
        return q;
    }
};

int modeOf(const QString& path)
{
    struct stat info {};
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600. A failed stat
    // gives -1, which equals no mode, so a missing file fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

using PasteboardTest = testsupport::AppTest;

} // namespace

TEST_F(KeychainTest, KeepsItemsAcrossInstancesInAFileOnlyTheUserCanRead)
{
    ASSERT_EQ(Keychain::defaultKeychain().add(item("Service", "Account", "s3cret")), Keychain::Success);

    // A new instance (as after a restart) reads the same item.
    const Keychain again = Keychain::defaultKeychain();
    QVariant data;
    EXPECT_EQ(again.copyMatching(
                  query({{Keychain::Generic, QByteArray("com.example.x")}, {Keychain::ReturnData, true}}), &data),
              Keychain::Success);
    EXPECT_EQ(data.toByteArray(), "s3cret");

    const QFileInfo file(again.filePath());
    EXPECT_TRUE(file.filePath().startsWith(homePath() + "/Library/"));
    EXPECT_EQ(modeOf(file.filePath()), 0600);
    // The folder is checked as well as the file, since an open folder would let other users list
    // or reach what is in it.
    EXPECT_EQ(modeOf(file.absolutePath()), 0700);
}

TEST_F(KeychainTest, AnswersThePlatformStatuses)
{
    Keychain keychain = Keychain::defaultKeychain();
    const QVariantMap mine = query({{Keychain::Service, "Service"}, {Keychain::Account, "Account"}});

    EXPECT_EQ(keychain.copyMatching(mine), Keychain::ItemNotFound);
    // An update that matches nothing must not create the item either: the first add below would
    // then be a duplicate.
    EXPECT_EQ(keychain.update(mine, {{Keychain::ValueData, QByteArray("x")}}), Keychain::ItemNotFound);
    EXPECT_EQ(keychain.remove(mine), Keychain::ItemNotFound);

    EXPECT_EQ(keychain.add(item("Service", "Account", "one")), Keychain::Success);
    // Service and account together identify an item, so a different secret does not make it a new
    // one. The refused add leaves "one" in place, as the list below shows.
    EXPECT_EQ(keychain.add(item("Service", "Account", "two")), Keychain::DuplicateItem);
    EXPECT_EQ(keychain.add(item("Service", "Other", "two")), Keychain::Success);
    EXPECT_EQ(keychain.add({{Keychain::Service, "no class"}}), Keychain::BadParameter);

    // Attributes come back without the secret unless it is asked for too.
    QVariant attributes;
    ASSERT_EQ(
        keychain.copyMatching(query({{Keychain::Account, "Account"}, {Keychain::ReturnAttributes, true}}), &attributes),
        Keychain::Success);
    EXPECT_EQ(attributes.toMap().value(Keychain::Label), "Item label");
    EXPECT_FALSE(attributes.toMap().contains(Keychain::ValueData));

    QVariant all;
    ASSERT_EQ(keychain.copyMatching(query({{Keychain::Service, "Service"},
                                           {Keychain::ReturnData, true},
                                           {Keychain::MatchLimit, Keychain::MatchLimitAll}}),
                                    &all),
              Keychain::Success);
    // With MatchLimitAll the result is a list, here of bare secrets because only ReturnData was
    // asked for, in the order the items were added.
    EXPECT_EQ(all.toList(), QVariantList({QByteArray("one"), QByteArray("two")}));

    EXPECT_EQ(keychain.update(mine, {{Keychain::ValueData, QByteArray("three")}}), Keychain::Success);
    // The rename would give two items the same service and account. It is refused whole: the item
    // is still found under "Account" below, with its new secret.
    EXPECT_EQ(keychain.update(mine, {{Keychain::Account, "Other"}}), Keychain::DuplicateItem);
    QVariant data;
    keychain.copyMatching(query({{Keychain::Account, "Account"}, {Keychain::ReturnData, true}}), &data);
    EXPECT_EQ(data.toByteArray(), "three");

    EXPECT_EQ(keychain.remove(mine), Keychain::Success);
    EXPECT_EQ(keychain.copyMatching(mine), Keychain::ItemNotFound);
    EXPECT_EQ(keychain.copyMatching(query({{Keychain::Account, "Other"}})), Keychain::Success);
}

// A damaged file would otherwise fail every later change for good: each
// damage is set aside as its own numbered copy and the keychain works again.
TEST_F(KeychainTest, ADamagedFileIsSetAsideEachTimeAndTheKeychainWorksAgain)
{
    Keychain keychain = Keychain::defaultKeychain();
    const auto damage = [&](const QByteArray& bytes) {
        // The file closes as the lambda returns, so the buffered bytes are on disk before the next
        // keychain call.
        QFile file(keychain.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    ASSERT_EQ(keychain.add(item("Service", "Account", "one")), Keychain::Success);
    damage("not a property list");
    // The same Keychain object must notice the change on disk. The add starts from an empty store,
    // so "Account" is gone and only "New" is found.
    EXPECT_EQ(keychain.add(item("Service", "New", "two")), Keychain::Success);
    EXPECT_EQ(keychain.copyMatching(query({{Keychain::Account, "Account"}})), Keychain::ItemNotFound);
    EXPECT_EQ(keychain.copyMatching(query({{Keychain::Account, "New"}})), Keychain::Success);

    damage("damaged again");
    // This time a lookup meets the damage first, and answers that there is no such item rather
    // than failing.
    EXPECT_EQ(keychain.copyMatching(query({{Keychain::Account, "New"}})), Keychain::ItemNotFound);
    EXPECT_EQ(keychain.add(item("Service", "Third", "three")), Keychain::Success);

    const QStringList copies = plat::setAsideCopiesOf(keychain.filePath());
    // One copy for each damage, oldest first; the calls that followed each one added no more.
    ASSERT_EQ(copies.size(), 2);
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(bytesOf(copies[0]), "not a property list");
    EXPECT_EQ(bytesOf(copies[1]), "damaged again");
    // A set-aside file may still hold secrets, so group and others must not be able to read it.
    EXPECT_EQ(QFileInfo(copies[1]).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(PasteboardTest, NamedPasteboardsPersistUntilRemoved)
{
    const QString name = "org.example.id.slot.7";
    // With false the call only looks: it creates nothing and answers empty for an unknown name.
    EXPECT_FALSE(plat::Pasteboard::withName(name, false).has_value());

    auto created = plat::Pasteboard::withName(name, true);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(created->dataForType("org.example.id").isEmpty());
    ASSERT_TRUE(created->setData("record", "org.example.id"));
    ASSERT_TRUE(created->setData("other", "other.type"));

    auto found = plat::Pasteboard::withName(name, false);
    ASSERT_TRUE(found.has_value());
    // Both types are still there through a separate lookup, so setting the second did not replace
    // the first.
    EXPECT_EQ(found->dataForType("org.example.id"), "record");
    EXPECT_EQ(found->dataForType("other.type"), "other");

    // Names that are no file names stay apart and inside the Library folder.
    auto odd = plat::Pasteboard::withName("../a/b", true);
    ASSERT_TRUE(odd.has_value());
    // The first pasteboard holds "record" under this type, so an empty answer shows the two do not
    // share data.
    EXPECT_TRUE(odd->dataForType("org.example.id").isEmpty());

    EXPECT_TRUE(plat::Pasteboard::remove(name));
    EXPECT_FALSE(plat::Pasteboard::withName(name, false).has_value());
    EXPECT_FALSE(plat::Pasteboard::remove(name));
}

TEST_F(KeychainTest, FullDiskFailsTheChangeAndKeepsTheStoredItems)
{
    Keychain keychain = Keychain::defaultKeychain();
    ASSERT_EQ(keychain.add(item("Service", "Account", "one")), Keychain::Success);
    {
        // The inner block limits how long `full` lives; the lookups below run after it is gone.
        testsupport::FullDisk full;
        EXPECT_EQ(keychain.add(item("Service", "New", "two")), Keychain::IOError);
        // Removing an item also has to write the store, so it fails like the add, and the item
        // must survive.
        EXPECT_EQ(keychain.remove(query({{Keychain::Account, "Account"}})), Keychain::IOError);
    }
    QVariant data;
    EXPECT_EQ(Keychain::defaultKeychain().copyMatching(
                  query({{Keychain::Account, "Account"}, {Keychain::ReturnData, true}}), &data),
              Keychain::Success);
    EXPECT_EQ(data.toByteArray(), "one");
    // The object whose add failed must not go on showing the item it could not store.
    EXPECT_EQ(keychain.copyMatching(query({{Keychain::Account, "New"}})), Keychain::ItemNotFound);
}
