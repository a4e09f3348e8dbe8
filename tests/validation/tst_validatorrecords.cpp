#include "validation/sam.h"
#include "validation/validatorbarcode.h"
#include "validation/validatorconfig.h"
#include "validation/validatorrfid.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestValidatorRecords : public QObject
{
    Q_OBJECT

private slots:
    void readerStateNamesAndEnabled_data();
    void readerStateNamesAndEnabled();
    void stateChangeAlwaysAnnouncesEnabled();
    void infoBeforeStatusInOneObject();
    void objectWithoutTriggerChangesNothing();
    void infoResetsMissingMembers();
    void slotsAreCountedAndAnnouncedOnChange();
    void statusWithoutSamsLeavesNoSam_data();
    void statusWithoutSamsLeavesNoSam();
    void samsAreReplacedWithoutDangling();
    void samProductionDate_data();
    void samProductionDate();
    void samSignalsOnlyOnChange();
    void barcodeAppliesOnlyPresentMembers();
    void configSignalsOnlyOnChange();
    void configUrlFromPartsKeepsEverySign();
};

void TestValidatorRecords::readerStateNamesAndEnabled_data()
{
    QTest::addColumn<QJsonValue>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("0") << QJsonValue(0) << "Init" << false;
    QTest::newRow("1") << QJsonValue(1) << "Idle" << false;
    QTest::newRow("2") << QJsonValue(2) << "Searching" << true;
    QTest::newRow("3") << QJsonValue(3) << "CardFound" << true;
    QTest::newRow("4") << QJsonValue(4) << "Updating" << false;
    QTest::newRow("5") << QJsonValue(5) << "Error" << false;
    QTest::newRow("9") << QJsonValue(9) << "Unknown" << false;
    QTest::newRow("text") << QJsonValue("2") << "Init" << false;
    QTest::newRow("null") << QJsonValue() << "Init" << false;
}

// The reader state number is named through the table; only searching or holding a card is enabled.
void TestValidatorRecords::readerStateNamesAndEnabled()
{
    QFETCH(QJsonValue, state);
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    ValidatorRfid rfid;
    rfid.fromJson({{"state", state}});
    QCOMPARE(rfid.state(), name);
    QCOMPARE(rfid.enabled(), enabled);
}

// Each state change announces `enabled` too, even when it keeps its value; a repeat announces nothing.
void TestValidatorRecords::stateChangeAlwaysAnnouncesEnabled()
{
    ValidatorRfid rfid;
    rfid.fromJson({{"state", 2}});
    QSignalSpy state(&rfid, &ValidatorRfid::stateChanged);
    QSignalSpy enabled(&rfid, &ValidatorRfid::enabledChanged);
    rfid.fromJson({{"state", 3}});
    QCOMPARE(state.count(), 1);
    QCOMPARE(enabled.count(), 1);
    rfid.fromJson({{"state", 3}});
    QCOMPARE(state.count(), 1);
    QCOMPARE(enabled.count(), 1);
}

// An object with "firmware" and "state" applies the identification first, then the status.
void TestValidatorRecords::infoBeforeStatusInOneObject()
{
    ValidatorRfid rfid;
    QStringList order;
    connect(&rfid, &ValidatorRfid::firmwareChanged, this, [&] { order << "firmware"; });
    connect(&rfid, &ValidatorRfid::deviceUidChanged, this, [&] { order << "uid"; });
    connect(&rfid, &ValidatorRfid::activeChanged, this, [&] { order << "active"; });
    connect(&rfid, &ValidatorRfid::stateChanged, this, [&] { order << "state"; });
    rfid.fromJson(json(R"({"state": 2, "active": true, "firmware": "3.1", "uid": "04AB"})"));
    QCOMPARE(order, QStringList({"firmware", "uid", "active", "state"}));
}

// Without "firmware" or "state" the reader record is left as it was.
void TestValidatorRecords::objectWithoutTriggerChangesNothing()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": "3.1", "model": "R1", "state": 2, "active": true})"));
    QSignalSpy sam(&rfid, &ValidatorRfid::samChanged);
    rfid.fromJson(json(R"({"model": "R2", "active": false, "sams": [{}]})"));
    QCOMPARE(rfid.model(), QString("R1"));
    QCOMPARE(rfid.active(), true);
    QCOMPARE(sam.count(), 0);
}

// The info half sets all four identification fields, missing ones to empty.
void TestValidatorRecords::infoResetsMissingMembers()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"firmware": "3.1", "model": "R1", "manufacturer": "Acme", "uid": "04AB"})"));
    rfid.fromJson(json(R"({"firmware": "3.2"})"));
    QCOMPARE(rfid.firmware(), QString("3.2"));
    QCOMPARE(rfid.model(), QString());
    QCOMPARE(rfid.manufacturer(), QString());
    QCOMPARE(rfid.deviceUid(), QString());
}

// Slots are counted from the array, true only for JSON true, and a new count is announced.
void TestValidatorRecords::slotsAreCountedAndAnnouncedOnChange()
{
    ValidatorRfid rfid;
    QSignalSpy count(&rfid, &ValidatorRfid::numberOfSlotsChanged);
    rfid.fromJson(json(R"({"state": 1, "slots": [true, false, "true"]})"));
    QCOMPARE(rfid.numberOfSlots(), 3);
    QCOMPARE(rfid.slotFlags(), QList<bool>({true, false, false}));
    QCOMPARE(count.count(), 1);
    rfid.fromJson(json(R"({"state": 1, "slots": [false, false, true]})"));
    QCOMPARE(count.count(), 1);
    rfid.fromJson(json(R"({"state": 1})"));
    QCOMPARE(rfid.numberOfSlots(), 0);
    QCOMPARE(count.count(), 2);
}

void TestValidatorRecords::statusWithoutSamsLeavesNoSam_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("no member") << QByteArray(R"({"state": 1})");
    QTest::newRow("empty array") << QByteArray(R"({"state": 1, "sams": []})");
    QTest::newRow("not an array") << QByteArray(R"({"state": 1, "sams": {"slot": 1}})");
}

// A status without SAMs leaves no SAM and still announces `sam`.
void TestValidatorRecords::statusWithoutSamsLeavesNoSam()
{
    QFETCH(QByteArray, status);
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"state": 1, "sams": [{"slot": 1}]})"));
    QSignalSpy sam(&rfid, &ValidatorRfid::samChanged);
    rfid.fromJson(QJsonDocument::fromJson(status).object());
    QCOMPARE(rfid.sam(), nullptr);
    QCOMPARE(sam.count(), 1);
    rfid.fromJson(QJsonDocument::fromJson(status).object());
    QCOMPARE(sam.count(), 2);
}

// A new status brings new SAM objects; the old ones stay usable until the event loop frees them.
void TestValidatorRecords::samsAreReplacedWithoutDangling()
{
    ValidatorRfid rfid;
    rfid.fromJson(json(R"({"state": 2, "sams": [{"slot": 1, "name": "A"}, {"slot": 2, "name": "B"}]})"));
    QPointer<SAM> first = rfid.sam();
    QVERIFY(first);
    QCOMPARE(first->name(), QString("A"));
    QCOMPARE(rfid.sams().size(), 2);

    // A receiver of samChanged may still read the SAM it held before.
    QString seenInSignal;
    connect(&rfid, &ValidatorRfid::samChanged, this, [&] {
        seenInSignal = first ? first->name() : QString("gone");
        QVERIFY(rfid.sam() != first.data());
    });
    rfid.fromJson(json(R"({"state": 2, "sams": [{"slot": 1, "name": "C"}]})"));
    QCOMPARE(seenInSignal, QString("A"));
    QCOMPARE(rfid.sam()->name(), QString("C"));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QCOMPARE(rfid.sams().size(), 1);
    QCOMPARE(rfid.sam()->name(), QString("C"));
    QCOMPARE(rfid.findChildren<SAM *>().size(), 1);
}

void TestValidatorRecords::samProductionDate_data()
{
    QTest::addColumn<QJsonValue>("production");
    QTest::addColumn<QDate>("date");
    QTest::newRow("year-month-day") << QJsonValue("2021-06-30") << QDate(2021, 6, 30);
    QTest::newRow("day/month/year") << QJsonValue("30/06/2021") << QDate();
    QTest::newRow("number") << QJsonValue(20210630) << QDate();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QDate();
}

// "production" is read as a "yyyy-MM-dd" date; anything else is an invalid date.
void TestValidatorRecords::samProductionDate()
{
    QFETCH(QJsonValue, production);
    QFETCH(QDate, date);
    QJsonObject object{{"slot", 1}};
    if (!production.isUndefined())
        object.insert("production", production);
    const SAM sam(object, nullptr);
    QCOMPARE(sam.production(), date);
}

// A SAM announces a member only when its value changes.
void TestValidatorRecords::samSignalsOnlyOnChange()
{
    SAM sam;
    QSignalSpy slot(&sam, &SAM::slotChanged);
    QSignalSpy vendor(&sam, &SAM::vendorChanged);
    QSignalSpy production(&sam, &SAM::productionChanged);
    const QJsonObject object = json(R"({"slot": 2, "vendor": "V", "production": "2021-06-30", "unlocked": true})");
    sam.fromJson(object);
    sam.fromJson(object);
    QCOMPARE(slot.count(), 1);
    QCOMPARE(vendor.count(), 1);
    QCOMPARE(production.count(), 1);
    QCOMPARE(sam.unlocked(), true);
}

// The barcode record takes only the members present: {"enabled": true} changes `enabled` alone.
void TestValidatorRecords::barcodeAppliesOnlyPresentMembers()
{
    ValidatorBarcode barcode;
    barcode.fromJson(json(R"({"active": true, "firmware": "1.0", "model": "B1", "manufacturer": "Acme"})"));
    QSignalSpy active(&barcode, &ValidatorBarcode::activeChanged);
    QSignalSpy enabled(&barcode, &ValidatorBarcode::enabledChanged);
    QSignalSpy firmware(&barcode, &ValidatorBarcode::firmwareChanged);
    barcode.fromJson(json(R"({"enabled": true})"));
    QCOMPARE(barcode.enabled(), true);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(active.count(), 0);
    QCOMPARE(firmware.count(), 0);
    QCOMPARE(barcode.active(), true);
    QCOMPARE(barcode.firmware(), QString("1.0"));
    QCOMPARE(barcode.model(), QString("B1"));
}

// The settings record announces each setting once per real change, the password included.
void TestValidatorRecords::configSignalsOnlyOnChange()
{
    ValidatorConfig config;
    QSignalSpy url(&config, &ValidatorConfig::obuUrlChanged);
    QSignalSpy secs(&config, &ValidatorConfig::passbackSecsChanged);
    config.setObuUrl(QUrl("mqtt://user:one@obu.local:1883"));
    config.setObuUrl(QUrl("mqtt://user:one@obu.local:1883"));
    config.setObuUrl(QUrl("mqtt://user:two@obu.local:1883"));
    config.setPassbackSecs(30);
    config.setPassbackSecs(30);
    QCOMPARE(url.count(), 2);
    QCOMPARE(secs.count(), 1);
}

// User and password made of every printable sign come back from the URL built of the page's
// parts, and that URL passes the check a barcode's text gets; parts that make no URL change
// nothing.
void TestValidatorRecords::configUrlFromPartsKeepsEverySign()
{
    QString signs;
    for (char c = ' '; c <= '~'; ++c)
        signs += QLatin1Char(c);
    ValidatorConfig config;
    QVERIFY(config.setObuParts(QStringLiteral("obu.local"), QStringLiteral("8883"), signs, signs));
    const QUrl url = config.obuUrl();
    QCOMPARE(url.scheme(), QStringLiteral("mqtt"));
    QCOMPARE(config.obuUserName(), signs);
    QCOMPARE(config.obuPassword(), signs);
    QCOMPARE(config.obuHost(), QStringLiteral("obu.local"));
    QCOMPARE(config.obuPort(), QStringLiteral("8883"));
    QCOMPARE(ValidatorConfig::brokerUrl(url.toString(QUrl::FullyEncoded)), url);

    QSignalSpy changed(&config, &ValidatorConfig::obuUrlChanged);
    for (const char *port : {"0", "65536", "-1", "x"})
        QVERIFY2(!config.setObuParts(QStringLiteral("obu.local"), QLatin1String(port), QString(), QString()), port);
    for (const char *host : {"", "obu local", "obu/x", "obu@x"})
        QVERIFY2(!config.setObuParts(QLatin1String(host), QString(), QString(), QString()), host);
    QCOMPARE(changed.count(), 0);
    QVERIFY(config.setObuParts(QStringLiteral("10.0.0.2"), QString(), QString(), QString()));
    QCOMPARE(config.obuUrl().toString(), QStringLiteral("mqtt://10.0.0.2"));
}

QTEST_GUILESS_MAIN(TestValidatorRecords)
#include "tst_validatorrecords.moc"
