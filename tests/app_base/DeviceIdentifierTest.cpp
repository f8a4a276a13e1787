/*
 * Checks how the device identifier is made, kept and recovered across three stores: the keychain,
 * the user defaults and the numbered pasteboard slots that other apps fill too. The tests fill or
 * wipe the stores directly, ask FenwoUDID for its value, then look at what each store holds.
 * FenwoUDID keeps its answer in the process, so a test that changes the stores after a first call
 * must drop that cache before it asks again.
 */
#include "app/base/FenwoUDID.h"
#include "app/base/mavokeychain.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/Pasteboard.h"

#include <QFile>
#include <QRegularExpression>

using plat::Keychain;
using plat::Pasteboard;

namespace {

class DeviceIdentifierTest : public testsupport::AppTest {
protected:
    // The result code is not checked. If no data comes back the string is empty, and the
    // comparison in the calling test fails.
    static QString keychainValue()
    {
        QVariant data;
        Keychain::defaultKeychain().copyMatching({{Keychain::Class, Keychain::GenericPassword},
                                                  {Keychain::Generic, mavokeychain::kGenericAttribute},
                                                  {Keychain::ReturnData, true}},
                                                 &data);
        return QString::fromUtf8(data.toByteArray());
    }
    static QVariantMap localRecord() { return plat::UserDefaults::standard().objectForKey("FenwoUDID").toMap(); }
    // Opens the slot without creating it, so looking at a slot does not make one. A missing
    // pasteboard reads as an empty record, the same as one without a usable dictionary.
    static QVariantMap slotRecord(int slot)
    {
        auto pasteboard = Pasteboard::withName(FenwoUDID::slotName(slot), false);
        return pasteboard ? FenwoUDID::_getDictFromPasteboard(*pasteboard) : QVariantMap();
    }
    static void putSlot(int slot, const QVariantMap& record)
    {
        auto pasteboard = Pasteboard::withName(FenwoUDID::slotName(slot), true);
        // ASSERT needs a function returning void, and on failure it leaves only this helper: the
        // calling test is marked as failed but runs on.
        ASSERT_TRUE(pasteboard.has_value());
        FenwoUDID::_setDict(record, *pasteboard);
    }
    static QVariantMap otherAppsRecord(const QString& identifier)
    {
        return {{"FenwoUDID", identifier}, {"FenwoUDID_appUID", "OTHER-APP-" + identifier}};
    }
    // A new launch: nothing kept in the process.
    static QString valueAfterRestart()
    {
        // Without this, value() could answer from the process and the test would prove nothing
        // about the stores.
        FenwoUDID::resetProcessCacheForTesting();
        return FenwoUDID::value();
    }

    // Forty hex digits, the same form as a generated identifier, so they can stand for what other
    // apps left behind.
    const QString a = QString(40, 'a');
    const QString b = QString(40, 'b');
};

} // namespace

TEST_F(DeviceIdentifierTest, AFreshDeviceGetsANewIdentifierInAllThreeStores)
{
    const QString id = FenwoUDID::value();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(FenwoUDID::value(), id);

    EXPECT_EQ(keychainValue(), id);
    const QVariantMap local = localRecord();
    EXPECT_EQ(local.value("FenwoUDID").toString(), id);
    // The local record remembers which slot the app took. With no slot in use that is the first
    // one, and the missing slot 1 below shows that only one was taken.
    EXPECT_EQ(local.value("FenwoUDID_slot").toString(), FenwoUDID::slotName(0));
    EXPECT_FALSE(local.value("FenwoUDID_appUID").toString().isEmpty());
    EXPECT_TRUE(local.value("FenwoUDID_createdTS").toDateTime().isValid());
    EXPECT_EQ(slotRecord(0).value("FenwoUDID").toString(), id);
    EXPECT_FALSE(Pasteboard::withName(FenwoUDID::slotName(1), false).has_value());

    // Made once: fresh identifiers differ, but the device keeps its own.
    EXPECT_NE(FenwoUDID::_generateFreshFenwoUDID(), FenwoUDID::_generateFreshFenwoUDID());
    EXPECT_EQ(valueAfterRestart(), id);
}

TEST_F(DeviceIdentifierTest, ComesBackWhileOneStoreStillHoldsIt)
{
    // Removes the whole keychain file, not just the one item.
    const auto loseKeychain = [] { QFile::remove(Keychain::defaultKeychain().filePath()); };
    const auto loseDefaults = [] { plat::UserDefaults::standard().removeObjectForKey("FenwoUDID"); };
    // Clears every slot rather than only slot 0, so no copy of the identifier can survive in
    // another one.
    const auto loseSlots = [] {
        for (int slot = 0; slot < FenwoUDID::kSlotCount; ++slot)
            Pasteboard::remove(FenwoUDID::slotName(slot));
    };
    // Each row wipes one or two stores and leaves at least one to recover from; the text names the
    // row when a check fails.
    struct Loss {
        const char* what;
        std::vector<std::function<void()>> lose;
    } losses[] = {
        {"keychain", {loseKeychain}},
        {"user defaults", {loseDefaults}},
        {"pasteboards", {loseSlots}},
        {"keychain and user defaults", {loseKeychain, loseDefaults}},
        {"keychain and pasteboards", {loseKeychain, loseSlots}},
    };
    // Every round first wipes all three stores, so it starts from its own new identifier and not
    // from what the round before restored.
    for (const Loss& loss : losses) {
        // A device that made its identifier in all three stores.
        loseKeychain();
        loseDefaults();
        loseSlots();
        const QString id = valueAfterRestart();

        for (const auto& lose : loss.lose)
            lose();
        EXPECT_EQ(valueAfterRestart(), id) << loss.what;
        // Recovery also repairs: where the keychain was wiped, the identifier found elsewhere must
        // have been written back to it.
        EXPECT_EQ(keychainValue(), id) << loss.what;
    }
    // With all three gone it is a new device.
    const QString last = FenwoUDID::value();
    loseKeychain();
    loseDefaults();
    loseSlots();
    EXPECT_NE(valueAfterRestart(), last);
}

TEST_F(DeviceIdentifierTest, TakesTheMostFrequentIdentifierOfOtherAppsAndTheFirstFreeSlot)
{
    // Identifier a sits in two slots and b in three. Slot 3 is left free in the middle, so taking
    // the first free slot differs from appending after the last used one.
    putSlot(0, otherAppsRecord(a));
    putSlot(1, otherAppsRecord(a));
    putSlot(2, otherAppsRecord(b));
    putSlot(4, otherAppsRecord(b));
    putSlot(5, otherAppsRecord(b));

    // b wins by three to two, although a comes first in slot order.
    EXPECT_EQ(FenwoUDID::value(), b);
    EXPECT_EQ(slotRecord(3).value("FenwoUDID").toString(), b);
    EXPECT_EQ(localRecord().value("FenwoUDID_slot").toString(), FenwoUDID::slotName(3));
    EXPECT_EQ(slotRecord(0).value("FenwoUDID").toString(), a); // others' slots stay theirs
}

TEST_F(DeviceIdentifierTest, ASlotWithoutIdentifierOrWithGarbageIsFree)
{
    putSlot(0, otherAppsRecord(a));
    // A record counts as taking a slot only if it holds an identifier, so this one may be
    // overwritten.
    putSlot(1, {{"note", "no identifier"}});
    auto garbage = Pasteboard::withName(FenwoUDID::slotName(2), true);
    garbage->setData("not an archive", FenwoUDID::kScheme);

    EXPECT_EQ(FenwoUDID::value(), a);
    EXPECT_EQ(slotRecord(1).value("FenwoUDID").toString(), a);
    // Slot 1 was free and came first, so slot 2 keeps its bytes, and bytes that are no archive
    // read as an empty record.
    EXPECT_TRUE(slotRecord(2).isEmpty());
}

TEST_F(DeviceIdentifierTest, TheKeychainWins)
{
    putSlot(0, otherAppsRecord(a));
    plat::UserDefaults::standard().setObject(QVariantMap{{"FenwoUDID", a}}, "FenwoUDID");
    mavokeychain keychain;
    keychain.mySetObject(b, Keychain::ValueData);
    // Stops here if the keychain was not filled, since the checks below would then say nothing
    // about which store wins.
    ASSERT_EQ(keychainValue(), b);

    EXPECT_EQ(FenwoUDID::value(), b);
    // The other stores are not brought into line when they disagree with the keychain.
    EXPECT_EQ(localRecord().value("FenwoUDID").toString(), a); // not touched
}

TEST_F(DeviceIdentifierTest, KeychainItemCarriesTheDefaultAttributes)
{
    // Called for its side effect: the first request on a fresh device creates the keychain item
    // read below.
    FenwoUDID::value();
    QVariant attributes;
    ASSERT_EQ(Keychain::defaultKeychain().copyMatching({{Keychain::Class, Keychain::GenericPassword},
                                                        {Keychain::Generic, mavokeychain::kGenericAttribute},
                                                        {Keychain::ReturnAttributes, true}},
                                                       &attributes),
              Keychain::Success);
    const QVariantMap item = attributes.toMap();
    // Items are looked up by this attribute, so changing it would leave identifiers stored under
    // the old one unfound.
    EXPECT_EQ(mavokeychain::kGenericAttribute.size(), 12);
    EXPECT_EQ(item.value(Keychain::Label).toString(), "Item label");
    EXPECT_EQ(item.value(Keychain::Description).toString(), "Item description");
    EXPECT_EQ(item.value(Keychain::Account).toString(), "Account");
    EXPECT_EQ(item.value(Keychain::Service).toString(), "Service");
    EXPECT_EQ(item.value(Keychain::Comment).toString(), "Your comment here.");

    // Setting the same value again writes nothing new; a nil value is ignored.
    mavokeychain wrapper;
    // The value is read back through the wrapper, so the second write below really sets what is
    // already there.
    const QString kept = wrapper.myObjectForKey(Keychain::ValueData).toString();
    wrapper.mySetObject(QVariant(), Keychain::ValueData);
    wrapper.mySetObject(kept, Keychain::ValueData);
    EXPECT_EQ(keychainValue(), kept);
}
