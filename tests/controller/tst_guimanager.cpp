#include "brokerfixture.h"
#include "controllerfixture.h"
#include "logcapture.h"
#include "servicedouble.h"
#include "waituntil.h"

#include "app/config.h"
#include "app/logger.h"
#include "app/resources.h"
#include "app/secrets.h"
#include "controller/guimanager.h"
#include "controller/settingtable.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString Ui = QStringLiteral("orvo/ui");
const QString Blm = QStringLiteral("orvo/blm");
const QString Board = QStringLiteral("orvo/board");
const QString Inspector = QStringLiteral("orvo/inspector");

// Readers idle (state 1) and switched off until the application asks for them.
QJsonObject statusOnline(int rfidState = 1, bool barcodeEnabled = false)
{
    return QJsonObject{
        {"service", true},
        {"device", QJsonObject{{"rfid", QJsonObject{{"state", rfidState}}},
                               {"barcode", QJsonObject{{"active", true}, {"enabled", barcodeEnabled}}}}},
        {"obu", QJsonObject{{"vehicleUuid", "V-1"}}},
        {"route", QJsonObject{{"axisName", "X95"}}},
        {"state", QJsonObject{{"init", false}, {"hasRfid", true}, {"hasNtp", true}, {"hasRoute", true},
                              {"hasQr", true}, {"hasObu", true}}},
    };
}

QJsonObject statusWith(const QString &flag, bool value, int rfidState = 1)
{
    QJsonObject status = statusOnline(rfidState, rfidState == 2);
    QJsonObject state = status.value("state").toObject();
    state.insert(flag, value);
    status.insert("state", state);
    return status;
}

QJsonObject result(bool valid, int type, int denyReason = 0)
{
    return QJsonObject{{"transaction", QJsonObject{{"result", valid}, {"type", type},
                                                   {"denyReason", QJsonObject{{"id", denyReason}}}}}};
}

QJsonObject boardStatus(bool ignition)
{
    return QJsonObject{{"service", true},
                       {"device", QJsonObject{{"active", true}, {"ignition", ignition}, {"poleId", 3}}}};
}

} // namespace

// The controller as it runs: a temporary configuration and serial-number file, a real broker,
// and a service double playing the validation, board and inspector services.
class TestGUIManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ownTopicsOnConnection();
    void ownTopicRequestsAreAnswered();
    void configSetAppliesAndRepublishes();
    void depotCopyCountsSecretWritesInsteadOfValues();
    void configSetRefusesUnusableValues_data();
    void configSetRefusesUnusableValues();
    void configReactionAppliesEveryChangedRow();
    void rotationAppliedAndBadFileValueReadAsZero();
    void emptyDeviceIdAlwaysEndsOnInitPage();
    void idleScreenFollowsValidatorStatus_data();
    void idleScreenFollowsValidatorStatus();
    void resultsShowForThreeSecondsWithSound_data();
    void resultsShowForThreeSecondsWithSound();
    void secondResultRestartsTheTimer();
    void cardRetryShowsRetry();
    void resultsDuringSessionOnlyUpdateTransaction();
    void outOfOrderSuppressedWhileIgnitionOff();
    void ignitionOffThenOnBeforeShutdown();
    void boardDelayKeptSixtySecondsAbove();
    void maintenanceButtonTwiceReturnsToIdle();
    void displayOffTimerSwitchesDisplay();
    void brokerLossShowsDisconnected();
    void portChangeReconnectsAndAnswersOnce();
    void unreachableBrokerSettingsAreRestored_data();
    void unreachableBrokerSettingsAreRestored();
    void deviceIdFileRules();
    void deviceIdSaveIsAtomicAndFailuresReported();
    void deviceIdFromHostilePaths_data();
    void deviceIdFromHostilePaths();
    void languageSwitchesToEnglishAndBack();
    void maintenanceBarcodeAppliesDuringSession();
    void maintenanceBarcodeRefusesWhatItCannotSend_data();
    void maintenanceBarcodeRefusesWhatItCannotSend();
    void secretsNeverLogged_data();
    void secretsNeverLogged();
    void settingTableHoldsTogether();

private:
    void startController(bool withDeviceId = true);
    void publishStatus(const QJsonObject &status) { QVERIFY(m_service->publish(Blm + "/status", status)); }
    QStringList audioPlayed() const;

    QScopedPointer<BrokerFixture> m_broker;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Config> m_config;
    QScopedPointer<GUIManager> m_manager;
    QScopedPointer<ServiceDouble> m_service;
};

void TestGUIManager::initTestCase()
{
    ControllerFixture::initProcess();
    QVERIFY2(!BrokerFixture::mosquittoPath().isEmpty(), "mosquitto is not installed");
}

void TestGUIManager::init()
{
    m_broker.reset(new BrokerFixture);
    QVERIFY(m_broker->start());
    m_dir.reset(new QTemporaryDir);
    m_service.reset(new ServiceDouble(m_broker->port()));
    QVERIFY(m_service->start());
    QVERIFY(m_service->subscribe("#"));
}

void TestGUIManager::cleanup()
{
    m_manager.reset();
    m_config.reset();
    m_service.reset();
    m_broker.reset();
    m_dir.reset();
}

void TestGUIManager::startController(bool withDeviceId)
{
    const QString serial = m_dir->filePath("serialnumber");
    if (withDeviceId) {
        QFile file(serial);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("TSV-0001\n");
    }
    QFile conf(m_dir->filePath("gui.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[log]\nsyslog=false\n[mqtt]\nhost=127.0.0.1\nport=%1\n[gui]\ndeviceId=%2\nlocale=en_IE\n")
                   .arg(m_broker->port()).arg(serial).toUtf8());
    conf.close();
    m_config.reset(new Config(m_dir->filePath("gui.conf"), GUIManager::Defaults));
    m_manager.reset(new GUIManager(*m_config, m_dir->filePath("events.ini")));
    QVERIFY(m_service->waitFor(Ui + "/config"));
    // The proxies subscribe at construction; one round trip shows the subscriptions are live.
    QTRY_VERIFY(m_service->publish(Board + "/status", boardStatus(true)) && m_manager->board().status() == "online");
}

QStringList TestGUIManager::audioPlayed() const
{
    QStringList files;
    for (const QByteArray &payload : m_service->payloads(Inspector + "/audio/play"))
        files << QJsonDocument::fromJson(payload).object().value("filepath").toString();
    return files;
}

// On connection the four own topics are subscribed and info, status and config follow, in
// that order; the status is retained so that it replaces an earlier last will, and the
// published configuration carries no password.
void TestGUIManager::ownTopicsOnConnection()
{
    LogCapture log;
    m_config.reset();
    startController();
    QStringList order;
    for (const auto &message : m_service->messages()) {
        if (message.topic.startsWith(Ui + "/"))
            order << message.topic.mid(Ui.size());
    }
    QVERIFY2(order.mid(0, 3) == QStringList({"/info", "/status", "/config"}), qPrintable(order.join(' ')));
    QCOMPARE(m_service->lastJson(Ui + "/info"), QJsonObject({{"version", "1.0.21"}}));
    QCOMPARE(m_service->lastJson(Ui + "/status"), QJsonObject({{"technician", false}, {"service", true}}));
    QVERIFY(!m_service->lastJson(Ui + "/config").value("mqtt").toObject().contains("password"));
    QCOMPARE(m_service->lastJson(Ui + "/config").value("gui").toObject().value("locale").toString(), QStringLiteral("en_IE"));
    for (const char *topic : {"/info/get", "/status/get", "/config/get", "/config/set"})
        QVERIFY2(log.contains("[MqttClient] Subscribing to '" + Ui + topic + "' with QoS = 0"), topic);

    ServiceDouble late(m_broker->port(), "late");
    QVERIFY(late.start());
    QVERIFY(late.subscribe(Ui + "/status"));
    QVERIFY(late.waitFor(Ui + "/status"));
    QCOMPARE(late.lastJson(Ui + "/status"), QJsonObject({{"technician", false}, {"service", true}}));
}

// Each "get" is answered once with its message; other services' topics are not logged.
void TestGUIManager::ownTopicRequestsAreAnswered()
{
    startController();
    LogCapture log;
    for (const QString what : {"info", "status", "config"}) {
        const int before = m_service->count(Ui + "/" + what);
        QVERIFY(m_service->publish(Ui + "/" + what + "/get", QByteArray("garbage")));
        QVERIFY(m_service->waitFor(Ui + "/" + what, before + 1));
    }
    QVERIFY(m_service->publish(Board + "/info", QJsonObject{}));
    QVERIFY(m_service->publish(Ui + "/status/get", QByteArray()));
    QTRY_VERIFY(log.count("[GUIManager] Message received : " + Ui + "/status/get") == 2);
    QVERIFY(!log.contains("Message received : " + Board));
}

// A remote change is written to the file and the new configuration is published.
void TestGUIManager::configSetAppliesAndRepublishes()
{
    startController();
    QSignalSpy changed(m_manager.data(), &GUIManager::displayOffMinChanged);
    const int before = m_service->count(Ui + "/config");
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"gui", QJsonObject{{"displayOffMin", 5}}}}));
    QVERIFY(changed.wait());
    QCOMPARE(m_manager->displayOffMin(), 5);
    QVERIFY(m_service->waitFor(Ui + "/config", before + 1));
    QCOMPARE(m_service->lastJson(Ui + "/config").value("gui").toObject().value("displayOffMin").toInt(), 5);
    QSettings file(m_dir->filePath("gui.conf"), QSettings::IniFormat);
    QCOMPARE(file.value("gui/displayOffMin").toInt(), 5);
}

// The copy for the depot beside "/config" holds no PIN, only how often it was written: over
// "/config/set" (the same value too) and locally alike.
void TestGUIManager::depotCopyCountsSecretWritesInsteadOfValues()
{
    startController();
    const QString copy = Ui + "/fleet/config";
    QVERIFY(m_service->waitFor(copy));
    QCOMPARE(m_service->lastJson(copy).value("secretWrites").toObject(), QJsonObject({{"gui/settingsPin", 0}}));
    const QJsonObject pin{{"gui", QJsonObject{{"settingsPin", "2468"}}}};
    for (int writes = 1; writes <= 2; ++writes) {
        QVERIFY(m_service->publish(Ui + "/config/set", pin));
        // The answer to the previous round's request may still be on its way: wait for this
        // round's count rather than for one more copy.
        QVERIFY(m_service->publish(Ui + "/config/get", QByteArray()));
        QTRY_COMPARE(m_service->lastJson(copy).value("secretWrites").toObject(), QJsonObject({{"gui/settingsPin", writes}}));
    }
    m_config->set("gui/settingsPin", "1357");
    QTRY_COMPARE(m_service->lastJson(copy).value("secretWrites").toObject(), QJsonObject({{"gui/settingsPin", 3}}));
    QCOMPARE(m_service->lastJson(Ui + "/config").value("gui").toObject().value("settingsPin").toString(), QStringLiteral("1357"));
    for (const QByteArray &payload : m_service->payloads(copy)) {
        QVERIFY2(!payload.contains("2468") && !payload.contains("1357") && !payload.contains("4826")
                         && !payload.contains("\"settingsPin\"") && !payload.contains("password"),
                 payload.constData());
    }
}

void TestGUIManager::configSetRefusesUnusableValues_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("warning");
    QTest::newRow("port as text") << QByteArray(R"({"mqtt": {"port": "1884"}})") << "mqtt/port = \"1884\"";
    QTest::newRow("port out of range") << QByteArray(R"({"mqtt": {"port": 70000}})") << "mqtt/port = 70000";
    QTest::newRow("port fraction") << QByteArray(R"({"mqtt": {"port": 18.5}})") << "mqtt/port = 18.5";
    // Beyond any integer: refused on its range, never converted (undefined behaviour).
    QTest::newRow("port beyond 64 bits") << QByteArray(R"({"mqtt": {"port": 1e300}})") << "mqtt/port = 1e+300";
    QTest::newRow("empty host") << QByteArray(R"({"mqtt": {"host": ""}})") << "mqtt/host = \"\"";
    QTest::newRow("level as bool") << QByteArray(R"({"log": {"level": true}})") << "log/level = true";
    QTest::newRow("negative delay") << QByteArray(R"({"gui": {"shutdownDelaySec": -5}})") << "gui/shutdownDelaySec = -5";
    QTest::newRow("trial bookkeeping") << QByteArray(R"({"trial": {"port": 1884}})") << "trial/port = 1884";
    QTest::newRow("cursor as text") << QByteArray(R"({"gui": {"showCursor": "yes"}})") << "gui/showCursor = \"yes\"";
    // The Display page offers 0 to 1440 minutes, and the validator page 5 to 900 s: one range.
    QTest::newRow("display off beyond a day") << QByteArray(R"({"gui": {"displayOffMin": 1441}})") << "gui/displayOffMin = 1441";
    QTest::newRow("delay beyond the page's") << QByteArray(R"({"gui": {"shutdownDelaySec": 905}})") << "gui/shutdownDelaySec = 905";
    QTest::newRow("rotation off the quarters") << QByteArray(R"({"gui": {"rotation": 45}})") << "gui/rotation = 45";
    QTest::newRow("rotation as text") << QByteArray(R"({"gui": {"rotation": "x"}})") << "gui/rotation = \"x\"";
    QTest::newRow("rotation beyond a turn") << QByteArray(R"({"gui": {"rotation": 1e9}})") << "gui/rotation = 1000000000";
}

// Values that would cut the application off its broker or give readers nonsense are refused
// with a warning; the rest of the message still applies.
void TestGUIManager::configSetRefusesUnusableValues()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, warning);
    startController();
    LogCapture log;
    QByteArray withGood = payload;
    withGood.chop(1);
    withGood += R"(, "topics": {"barcode": "x/barcode"}})";
    QVERIFY(m_service->publish(Ui + "/config/set", withGood));
    QTRY_COMPARE(m_config->get("topics/barcode").toString(), QStringLiteral("x/barcode"));
    QVERIFY2(log.contains("[GUIManager] WARN: Refusing configuration value : " + warning), qPrintable(log.texts().join('\n')));
    QCOMPARE(m_config->get("mqtt/port").toInt(), int(m_broker->port()));
    QCOMPARE(m_config->get("mqtt/host").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_config->get("gui/shutdownDelaySec").toInt(), 60);
    QCOMPARE(m_manager->rotation(), 0);
    QCOMPARE(m_manager->mqttClient().state(), manager::MqttTransport::Connected);

    // Nothing that is not an object of groups does anything at all.
    for (const QByteArray &junk : {QByteArray("[1,2]"), QByteArray("not json"), QByteArray("{\"gui\": 5}"), QByteArray()})
        QVERIFY(m_service->publish(Ui + "/config/set", junk));
    QVERIFY(m_service->publish(Ui + "/info/get", QByteArray()));
    QVERIFY(m_service->waitFor(Ui + "/info", 2));
}

// One message changing the locale, the log level and the base topic applies all three, each
// once: the language switches, the log level is in force, and the application reconnects once
// to answer below the new base, with its requests subscribed once (and below the old one
// until the bridge carries the new one).
void TestGUIManager::configReactionAppliesEveryChangedRow()
{
    startController();
    LogCapture log;
    QSignalSpy language(m_manager.data(), &GUIManager::languageChanged);
    QVERIFY(m_service->publish(Ui + "/config/set",
                               QJsonObject{{"gui", QJsonObject{{"locale", "el_GR"}}}, {"log", QJsonObject{{"level", 3}}},
                                           {"mqtt", QJsonObject{{"base", "tsv/ui"}}}}));
    QVERIFY(m_service->waitFor("tsv/ui/config"));
    QCOMPARE(language.count(), 1);
    QCOMPARE(m_manager->language(), QStringLiteral("el_GR"));
    QCOMPARE(log.count("[GUIManager] Log configuration changed. Applying."), 1);
    QCOMPARE(log.count("[GUIManager] MQTT configuration changed. Applying."), 1);
    QVERIFY(QLoggingCategory::defaultCategory()->isDebugEnabled());
    QCOMPARE(m_service->lastJson("tsv/ui/config").value("gui").toObject().value("locale").toString(), QStringLiteral("el_GR"));
    QCOMPARE(log.count("[MqttClient] Subscribing to 'tsv/ui/info/get' with QoS = 0"), 1);

    // The depot's bridge carries the old base: it answers there too until the file names the
    // bridge's new base, as tessivo-bridge-setup writes it.
    QCOMPARE(QSettings(m_dir->filePath("gui.conf"), QSettings::IniFormat).value("bridge/base").toString(), Ui);
    int before = m_service->count(Ui + "/info");
    // Its requests are subscribed again just after the configuration goes out: asked until answered.
    QVERIFY(waitUntil([&] {
        return m_service->publish(Ui + "/info/get", QByteArray()) && m_service->waitFor(Ui + "/info", before + 1, 200);
    }));
    QVERIFY(!log.contains("[MqttClient] Unsubscribing from 'orvo/ui/info/get'"));
    {
        QSettings file(m_dir->filePath("gui.conf"), QSettings::IniFormat);
        file.setValue("bridge/base", "tsv/ui");
    }
    QTRY_VERIFY(log.contains("[MqttClient] Unsubscribing from 'orvo/ui/info/get'"));
    // The old base's retained status is cleared, so nobody is told an application answers there.
    QTRY_VERIFY(m_service->payloads(Ui + "/status").last().isEmpty());

    before = m_service->count(Ui + "/info");
    const int there = m_service->count("tsv/ui/info");
    QVERIFY(m_service->publish(Ui + "/info/get", QByteArray()));
    QVERIFY(m_service->publish("tsv/ui/info/get", QByteArray()));
    QVERIFY(m_service->waitFor("tsv/ui/info", there + 1));
    QCOMPARE(m_service->count(Ui + "/info"), before);
    manager::Logger::instance()->setLevel(2);
}

// Without a serial number every road to the idle screen ends on the page that asks for it.
void TestGUIManager::emptyDeviceIdAlwaysEndsOnInitPage()
{
    startController(false);
    QCOMPARE(m_manager->deviceId(), QString());
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->validator().status(), QStringLiteral("online"));
    QCOMPARE(m_manager->screen(), QStringLiteral("InitPage"));
    QVERIFY(m_service->publish(Blm + "/rfid/scanned", result(true, 8)));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("Valid"));
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->screen(), QStringLiteral("InitPage"), 6000);

    m_manager->saveDeviceIdRequest("TSV-0042");
    QCOMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
}

void TestGUIManager::idleScreenFollowsValidatorStatus_data()
{
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("readerTopic");
    QTest::newRow("online") << statusOnline() << "ScanScreens" << "" << "orvo/rfid/enable";
    QTest::newRow("degraded") << statusWith("hasObu", false) << "ScanScreens" << "" << "orvo/rfid/enable";
    QTest::newRow("init") << statusWith("init", true) << "Busy" << "Please Wait" << "";
    QTest::newRow("out of service") << statusWith("hasRoute", false) << "OutOfService" << "" << "";
    QTest::newRow("ntp") << statusWith("hasNtp", false) << "OutOfOrder" << "#0007" << "";
}

// The validator's status picks the idle screen; "online" and "degraded" switch the readers on.
void TestGUIManager::idleScreenFollowsValidatorStatus()
{
    QFETCH(QJsonObject, status);
    QFETCH(QString, screen);
    QFETCH(QString, message);
    QFETCH(QString, readerTopic);
    startController();
    QSignalSpy statusChanged(&m_manager->validator(), &manager::Validator::statusChanged);
    publishStatus(status);
    QVERIFY(statusChanged.wait());
    QTRY_COMPARE(m_manager->screen(), screen);
    if (!message.isEmpty())
        QCOMPARE(m_manager->message(), message);
    if (!readerTopic.isEmpty()) {
        QVERIFY(m_service->waitFor(readerTopic));
        QVERIFY(m_service->waitFor("orvo/barcode/enable"));
    }
}

void TestGUIManager::resultsShowForThreeSecondsWithSound_data()
{
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("sound");
    QTest::newRow("valid card") << result(true, 8) << "/rfid/scanned" << "Valid" << "/opt/orvo/tessivo/Valid.wav";
    QTest::newRow("valid ticket") << result(true, 1) << "/barcode/scanned" << "Valid" << "/opt/orvo/tessivo/Valid.wav";
    QTest::newRow("ticket already") << result(false, 1, 103) << "/barcode/scanned" << "AlreadyValid" << "/opt/orvo/tessivo/Invalid.wav";
    QTest::newRow("card already") << result(false, 8, 207) << "/rfid/scanned" << "AlreadyValid" << "/opt/orvo/tessivo/Invalid.wav";
    QTest::newRow("refused") << result(false, 8, 210) << "/rfid/scanned" << "Invalid" << "/opt/orvo/tessivo/Invalid.wav";
}

// A result shows its page with its sound for 3000 ms, then the idle screen returns.
void TestGUIManager::resultsShowForThreeSecondsWithSound()
{
    QFETCH(QJsonObject, payload);
    QFETCH(QString, topic);
    QFETCH(QString, screen);
    QFETCH(QString, sound);
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QVERIFY(m_service->publish(Blm + topic, payload));
    QTRY_COMPARE(m_manager->screen(), screen);
    QTRY_COMPARE(audioPlayed(), QStringList({sound}));
    const QVariantMap transaction = m_manager->engine().rootContext()->contextProperty("transaction").toMap();
    QCOMPARE(transaction.value("valid").toBool(), payload.value("transaction").toObject().value("result").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->screen(), QStringLiteral("ScanScreens"), 6000);
}

// Two valid results 2 s apart: the second restarts the 3000 ms, so 4 s after the first the
// result page is still shown.
void TestGUIManager::secondResultRestartsTheTimer()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QSignalSpy screens(m_manager.data(), &GUIManager::screenChanged);
    QVERIFY(m_service->publish(Blm + "/rfid/scanned", result(true, 8)));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("Valid"));
    QTest::qWait(2000);
    QVERIFY(m_service->publish(Blm + "/rfid/scanned", result(true, 8)));
    QTRY_COMPARE(screens.count(), 2);
    QTest::qWait(2000);
    QCOMPARE(m_manager->screen(), QStringLiteral("Valid"));
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->screen(), QStringLiteral("ScanScreens"), 3000);
}

void TestGUIManager::cardRetryShowsRetry()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QVERIFY(m_service->publish(Blm + "/rfid/retry", QByteArray()));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("Retry"));
    QTRY_COMPARE(audioPlayed(), QStringList({"/opt/orvo/tessivo/Invalid.wav"}));
}

// While a technician is logged in, results change only the scene's transaction.
void TestGUIManager::resultsDuringSessionOnlyUpdateTransaction()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    m_manager->settingsLoginRequest("4826");
    QVERIFY(m_manager->session().sessionActive());
    QTRY_COMPARE(m_service->lastJson(Ui + "/status").value("technician").toBool(), true);
    m_manager->setScreen("Settings");
    QVERIFY(m_service->publish(Blm + "/rfid/scanned", result(true, 8)));
    QTRY_VERIFY(m_manager->engine().rootContext()->contextProperty("transaction").toMap().value("valid").toBool());
    QCOMPARE(m_manager->screen(), QStringLiteral("Settings"));
    QVERIFY(audioPlayed().isEmpty());

    m_manager->settingsLogoutRequest();
    QCOMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QTRY_COMPARE(m_service->lastJson(Ui + "/status").value("technician").toBool(), false);
}

// With the ignition off the fault page is suppressed, but the readers still go off.
void TestGUIManager::outOfOrderSuppressedWhileIgnitionOff()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QVERIFY(m_service->publish(Board + "/status", boardStatus(false)));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScreenSaver"));
    // The readers report themselves searching: now there is something to switch off.
    publishStatus(statusWith("hasRfid", false, 2));
    QVERIFY(m_service->waitFor("orvo/rfid/disable"));
    QCOMPARE(m_manager->screen(), QStringLiteral("ScreenSaver"));
}

// Ignition off: event, logout, shutdown scheduled, screen saver; back on before the delay:
// shutdown aborted and the idle screen again.
void TestGUIManager::ignitionOffThenOnBeforeShutdown()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    m_manager->settingsLoginRequest("4826");
    LogCapture log;
    QVERIFY(m_service->publish(Board + "/status", boardStatus(false)));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScreenSaver"));
    QVERIFY(!m_manager->session().sessionActive());
    QVERIFY(log.contains("[Inspector] Scheduling System shutdown in : 60 sec(s)"));
    QVERIFY(m_service->publish(Board + "/status", boardStatus(true)));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    QVERIFY(log.contains("[Inspector] Aborting System shutdown"));
    QStringList names;
    for (const Event *event : m_manager->eventLog().events())
        names << event->name();
    QVERIFY(names.contains("Ignition off"));
    QVERIFY(names.contains("Ignition on"));
    QVERIFY(names.contains("Maintenance logout"));
}

// A board reporting 90 s is told 120 s (our 60 s plus the margin); 120 s changes nothing.
void TestGUIManager::boardDelayKeptSixtySecondsAbove()
{
    startController();
    const int before = m_service->count(Board + "/config/set");
    QVERIFY(m_service->publish(Board + "/config", QJsonObject{{"device", QJsonObject{{"delayShutdownFor", 90}}}}));
    QVERIFY(m_service->waitFor(Board + "/config/set", before + 1));
    QCOMPARE(m_service->lastJson(Board + "/config/set"),
             QJsonObject({{"device", QJsonObject{{"delayShutdownFor", 120}}}}));
    QVERIFY(m_service->publish(Board + "/config", QJsonObject{{"device", QJsonObject{{"delayShutdownFor", 120}}}}));
    QTRY_COMPARE(m_manager->board().delayShutdownFor(), 120);
    QCOMPARE(m_service->count(Board + "/config/set"), before + 1);
}

void TestGUIManager::maintenanceButtonTwiceReturnsToIdle()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    m_manager->setMaintenanceScreen();
    QCOMPARE(m_manager->screen(), QStringLiteral("Login"));
    m_manager->setMaintenanceScreen();
    QCOMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    // The login's success alone opens the settings, with no page asking for them.
    m_manager->settingsLoginRequest("4826");
    QCOMPARE(m_manager->screen(), QStringLiteral("Settings"));
    m_manager->setMaintenanceScreen();
    QCOMPARE(m_manager->screen(), QStringLiteral("Settings"));
    // A name that is no screen is refused with one line, the screen unchanged.
    LogCapture log;
    QSignalSpy changes(m_manager.data(), &GUIManager::screenChanged);
    m_manager->setScreen("Setings");
    m_manager->setScreen("Valid ", 3000);
    QCOMPARE(log.texts().filter("Unknown screen"),
             QStringList({"[GUIManager] WARN: Unknown screen : Setings", "[GUIManager] WARN: Unknown screen : Valid "}));
    QCOMPARE(m_manager->screen(), QStringLiteral("Settings"));
    QCOMPARE(changes.count(), 0);
}

// A fault page left alone switches the display off; any other page switches it on again.
void TestGUIManager::displayOffTimerSwitchesDisplay()
{
    startController();
    m_manager->setDisplayOffUnitMs(20); // minutes become 20 ms steps
    publishStatus(statusWith("hasRfid", false));
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("OutOfOrder"));
    QVERIFY(m_service->waitFor(Board + "/power/set"));
    QCOMPARE(m_service->lastJson(Board + "/power/set"), QJsonObject({{"display", false}}));
    QVERIFY(m_service->publish(Board + "/power", QJsonObject{{"display", false}}));
    QTRY_VERIFY(!m_manager->board().peripheralPower("display"));
    publishStatus(statusOnline());
    QVERIFY(m_service->waitFor(Board + "/power/set", 2));
    QCOMPARE(m_service->lastJson(Board + "/power/set"), QJsonObject({{"display", true}}));
}

// Losing the broker shows the fault page with "Disconnected" and the validator's "#0001".
void TestGUIManager::brokerLossShowsDisconnected()
{
    startController();
    publishStatus(statusOnline());
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("ScanScreens"));
    m_broker->kill();
    QTRY_COMPARE(m_manager->screen(), QStringLiteral("OutOfOrder"));
    QCOMPARE(m_manager->validator().reasonCode(), QStringLiteral("#0001"));
}

// A new port from the network reconnects there; each request is then answered exactly once.
void TestGUIManager::portChangeReconnectsAndAnswersOnce()
{
    startController();
    BrokerFixture second;
    QVERIFY(second.start());
    ServiceDouble there(second.port(), "there");
    QVERIFY(there.start());
    QVERIFY(there.subscribe(Ui + "/#"));
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"mqtt", QJsonObject{{"port", int(second.port())}}}}));
    QVERIFY(there.waitFor(Ui + "/config", 1, 10000));
    QVERIFY(there.publish(Ui + "/status/get", QByteArray()));
    QVERIFY(there.waitFor(Ui + "/status", 2));
    QTest::qWait(300);
    QCOMPARE(there.count(Ui + "/status"), 2);
}

// A quarter turn over "/config/set" is applied at once and logged; an angle in the file that is
// none of the four is read as 0, with one warning, whether edited while running or at start.
void TestGUIManager::rotationAppliedAndBadFileValueReadAsZero()
{
    startController();
    LogCapture log;
    QSignalSpy changed(m_manager.data(), &GUIManager::rotationChanged);
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"gui", QJsonObject{{"rotation", 270}}}}));
    QVERIFY(changed.wait());
    QCOMPARE(m_manager->rotation(), 270);
    QCOMPARE(log.count("[GUIManager] Rotation changed : 270 deg"), 1);
    QCOMPARE(QSettings(m_dir->filePath("gui.conf"), QSettings::IniFormat).value("gui/rotation").toInt(), 270);

    {
        QSettings file(m_dir->filePath("gui.conf"), QSettings::IniFormat);
        file.setValue("gui/rotation", "sideways");
    }
    QVERIFY(changed.wait());
    QCOMPARE(m_manager->rotation(), 0);
    QCOMPARE(log.count("[GUIManager] WARN: Invalid rotation : sideways, using 0"), 1);
    QCOMPARE(log.count("[GUIManager] Rotation changed : 0 deg"), 1);

    m_manager.reset();
    m_config.reset(new Config(m_dir->filePath("gui.conf"), GUIManager::Defaults));
    m_manager.reset(new GUIManager(*m_config, m_dir->filePath("events.ini")));
    QCOMPARE(m_manager->rotation(), 0);
    QCOMPARE(log.count("[GUIManager] WARN: Invalid rotation : sideways, using 0"), 2);
}


void TestGUIManager::unreachableBrokerSettingsAreRestored_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("in one run") << false;
    QTest::newRow("restart during the trial") << true;
}

// A port with no broker behind it, set from afar: without a connection within the trial time
// the previous settings come back, in the file too, the application answers on its broker
// again and says so in one warning. The way back is in the file, so a restart keeps it.
void TestGUIManager::unreachableBrokerSettingsAreRestored()
{
    QFETCH(bool, restart);
    constexpr int TrialMs = 1500;
    startController();
    LogCapture log;
    // Cut short only after the restart when there is one.
    if (!restart)
        m_manager->brokerTrial().setTrialMs(TrialMs);
    const quint16 dead = BrokerFixture::freePort();
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"mqtt", QJsonObject{{"port", int(dead)}}}}));
    const auto fileValue = [this](const char *key) {
        return QSettings(m_dir->filePath("gui.conf"), QSettings::IniFormat).value(key);
    };
    QTRY_COMPARE(fileValue("mqtt/port").toInt(), int(dead));
    QCOMPARE(fileValue("trial/port").toInt(), int(m_broker->port()));
    if (restart) {
        m_manager.reset();
        m_config.reset(new Config(m_dir->filePath("gui.conf"), GUIManager::Defaults));
        m_manager.reset(new GUIManager(*m_config, m_dir->filePath("events.ini")));
        m_manager->brokerTrial().setTrialMs(TrialMs);
        QVERIFY(m_manager->brokerTrial().active());
    }
    const int before = m_service->count(Ui + "/config");
    QVERIFY(m_service->waitFor(Ui + "/config", before + 1, 10000));
    QCOMPARE(m_service->lastJson(Ui + "/config").value("mqtt").toObject().value("port").toInt(), int(m_broker->port()));
    const QString warning = QStringLiteral("[GUIManager] WARN: No connection with broker 127.0.0.1:%1 within 1.5 s; "
                                           "restored broker 127.0.0.1:%2").arg(dead).arg(m_broker->port());
    QCOMPARE(log.count(warning), 1);
    QCOMPARE(fileValue("mqtt/port").toInt(), int(m_broker->port()));
    QVERIFY(!fileValue("trial/port").isValid());
    QVERIFY(!fileValue("trial/host").isValid());
    // The requests are subscribed again just after the configuration goes out: asked until answered.
    const int answers = m_service->count(Ui + "/info");
    QVERIFY(waitUntil([&] {
        return m_service->publish(Ui + "/info/get", QByteArray()) && m_service->waitFor(Ui + "/info", answers + 1, 200);
    }));
}

// The first line with more than blanks, trimmed, is the device id; an unreadable file keeps the old one.
void TestGUIManager::deviceIdFileRules()
{
    startController(false);
    const QString serial = m_dir->filePath("serialnumber");
    QFile file(serial);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(" \n\t\n   K0042  \nsecond\n");
    file.close();
    QSignalSpy changed(m_manager.data(), &GUIManager::deviceIdChanged);
    m_config->set("gui/deviceId", m_dir->filePath("missing"));
    QCOMPARE(m_manager->deviceId(), QString());
    m_config->set("gui/deviceId", serial);
    QCOMPARE(m_manager->deviceId(), QStringLiteral("K0042"));
    QCOMPARE(changed.count(), 1);
}

// Saving writes just the number, through a file renamed over the old one; an unwritable path
// is reported to the scene and the number is not taken (it would be gone at the next start).
void TestGUIManager::deviceIdSaveIsAtomicAndFailuresReported()
{
    startController();
    QCOMPARE(m_manager->deviceId(), QStringLiteral("TSV-0001"));
    m_manager->setDeviceId("TSV-0002");
    QFile file(m_dir->filePath("serialnumber"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("TSV-0002"));
    QCOMPARE(QDir(m_dir->path()).entryList({"serialnumber*"}, QDir::Files), QStringList({"serialnumber"}));

    QSignalSpy errors(m_manager.data(), &GUIManager::errorOccured);
    QFile blocker(m_dir->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_config->set("gui/deviceId", m_dir->filePath("blocker/serialnumber"));
    QSignalSpy changed(m_manager.data(), &GUIManager::deviceIdChanged);
    m_manager->setDeviceId("TSV-0003");
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_manager->deviceId(), QStringLiteral("TSV-0002"));
    QCOMPARE(changed.count(), 0);
}

void TestGUIManager::deviceIdFromHostilePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("endless device") << "/dev/zero" << "Not a regular file";
    QTest::newRow("fifo without writer") << "fifo" << "Not a regular file";
    QTest::newRow("huge file") << "huge" << "Larger than 4096 bytes";
}

// The serial-number path can be set over the broker: a device, a FIFO nobody writes or a huge
// file is refused with one error line, the number stays, and the application keeps answering.
void TestGUIManager::deviceIdFromHostilePaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    startController();
    QString path = kind;
    if (kind == "fifo") {
        path = m_dir->filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "huge") {
        path = m_dir->filePath("huge");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4097, 'K'));
    }
    LogCapture log;
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"gui", QJsonObject{{"deviceId", path}}}}));
    const int before = m_service->count(Ui + "/status");
    QVERIFY(m_service->publish(Ui + "/status/get", QByteArray()));
    QVERIFY(m_service->waitFor(Ui + "/status", before + 1, 1000));
    QCOMPARE(log.count("[GUIManager] ERROR: Could not load device S/N from file : " + path + " (" + reason + ")"), 1);
    QCOMPARE(m_manager->deviceId(), QStringLiteral("TSV-0001"));
}

// English removes the Greek catalogue and writes the locale; setting it again does nothing.
void TestGUIManager::languageSwitchesToEnglishAndBack()
{
    startController();
    QSignalSpy changed(m_manager.data(), &GUIManager::languageChanged);
    m_manager->setLanguage("el_GR");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QCoreApplication::translate("GUIManager", "Please Wait"), QStringLiteral("Παρακαλώ περιμένετε"));
    QCOMPARE(QLocale().name(), QStringLiteral("el_GR"));
    m_manager->setLanguage("en_IE");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(QCoreApplication::translate("GUIManager", "Please Wait"), QStringLiteral("Please Wait"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_IE"));
    QCOMPARE(m_config->get("gui/locale").toString(), QStringLiteral("en_IE"));
    m_manager->setLanguage("en_IE");
    QCOMPARE(changed.count(), 2);
}

// During a session a maintenance code sets the on-board computer URL and the ethernet
// settings, confirms with sound and LEDs and lists what it applied; outside one it is ignored.
void TestGUIManager::maintenanceBarcodeAppliesDuringSession()
{
    startController();
    QVERIFY(m_service->publish("orvo/network/ethernet/state", QJsonObject{{"interface", "eth0"}}));
    QTRY_COMPARE(m_manager->network().ethernet()->interface(), QStringLiteral("eth0"));
    const QJsonObject code{
        {"validator", QJsonObject{{"obc", "mqtt://10.1.1.1:1883"}}},
        {"network", QJsonObject{{"eth0", QJsonObject{{"method", "dhcp"}, {"address", "1.2.3.4"}}}}},
    };
    QSignalSpy applied(m_manager.data(), &GUIManager::barcodeConfigurationApplied);
    QVERIFY(m_service->publish(Blm + "/barcode/maintenance/scanned", code));
    QTest::qWait(300);
    QCOMPARE(applied.count(), 0);

    m_manager->settingsLoginRequest("4826");
    QVERIFY(m_service->publish(Blm + "/barcode/maintenance/scanned", code));
    QVERIFY(applied.wait());
    QCOMPARE(applied.first().at(0).toStringList(),
             QStringList({"OBC : mqtt://10.1.1.1:1883", "Method : dhcp", "Address : 1.2.3.4", "Netmask : ",
                          "Gateway : ", "DNS #0 : ", "DNS #1 : "}));
    QVERIFY(m_service->waitFor(Blm + "/config/set"));
    QCOMPARE(m_service->lastJson(Blm + "/config/set").value("blm").toObject().value("obu_host").toString(),
             QStringLiteral("10.1.1.1"));
    QVERIFY(m_service->waitFor(Board + "/led/play/request/1"));
    QTRY_COMPARE(audioPlayed(), QStringList({"/opt/orvo/tessivo/Valid.wav"}));

    // With no broker to take the requests, the code is reported as not applied.
    QSignalSpy failed(m_manager.data(), &GUIManager::barcodeConfigurationFailed);
    m_broker->kill();
    QTRY_COMPARE(m_manager->mqttClient().state(), manager::MqttTransport::Disconnected);
    emit m_manager->validator().maintenanceBarcodeScanned(code);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toStringList().mid(0, 3),
             QStringList({"Validator configuration not sent", "Ethernet configuration not sent", "OBC : mqtt://10.1.1.1:1883"}));
    QCOMPARE(applied.count(), 1);
}

void TestGUIManager::maintenanceBarcodeRefusesWhatItCannotSend_data()
{
    QTest::addColumn<QJsonObject>("code");
    QTest::addColumn<QStringList>("lines");
    const auto obc = [](const char *url) { return QJsonObject{{"validator", QJsonObject{{"obc", url}}}}; };
    QTest::newRow("port beyond 65535") << obc("mqtt://obc:pw@10.1.1.2:99999")
                                       << QStringList{"OBC URL is not valid : mqtt://obc:********@10.1.1.2:99999"};
    QTest::newRow("port 0") << obc("mqtt://10.1.1.2:0") << QStringList{"OBC URL is not valid : mqtt://10.1.1.2:0"};
    QTest::newRow("no scheme") << obc("10.1.1.2:1883") << QStringList{"OBC URL is not valid : 10.1.1.2:1883"};
    QTest::newRow("no host") << obc("mqtt:///x") << QStringList{"OBC URL is not valid : mqtt:///x"};
    QTest::newRow("a path") << obc("mqtt://10.1.1.2/obu") << QStringList{"OBC URL is not valid : mqtt://10.1.1.2/obu"};
    // Unescaped, these signs end the user info early and the rest reads as host, path or query.
    for (const char *sign : {"/", "#", "?"}) {
        const QByteArray url = "mqtt://obc:p" + QByteArray(sign) + "w@10.1.1.2:1883";
        QTest::newRow(QByteArray("raw ") + sign + " in the password")
            << obc(url.constData()) << QStringList{"OBC URL is not valid : mqtt://obc:********@10.1.1.2:1883"};
    }
    const QJsonObject badGateway{{"network", QJsonObject{{"eth0", QJsonObject{{"method", "manual"}, {"address", "10.0.0.9"},
                                                                            {"netmask", "255.255.255.0"},
                                                                            {"gateway", "10.0.0.256"}}}}}};
    QTest::newRow("bad gateway") << badGateway
                                 << QStringList{"IPv4 gateway is not a valid IP address", "Method : manual",
                                                "Address : 10.0.0.9", "Netmask : 255.255.255.0",
                                                "Gateway : 10.0.0.256", "DNS #0 : ", "DNS #1 : "};
}

// A code whose URL does not parse strictly, or whose manual addresses are not addresses, sends
// nothing of that part: a warning, no tone, no LED pattern, and the failure pop-up's lines.
void TestGUIManager::maintenanceBarcodeRefusesWhatItCannotSend()
{
    QFETCH(QJsonObject, code);
    QFETCH(QStringList, lines);
    startController();
    QVERIFY(m_service->publish("orvo/network/ethernet/state", QJsonObject{{"interface", "eth0"}}));
    QTRY_COMPARE(m_manager->network().ethernet()->interface(), QStringLiteral("eth0"));
    m_manager->settingsLoginRequest("4826");
    QVERIFY(m_manager->session().sessionActive());
    const QUrl before = m_manager->validator().config()->obuUrl();
    QSignalSpy applied(m_manager.data(), &GUIManager::barcodeConfigurationApplied);
    QSignalSpy failed(m_manager.data(), &GUIManager::barcodeConfigurationFailed);
    LogCapture log;
    m_service->clear();
    QVERIFY(m_service->publish(Blm + "/barcode/maintenance/scanned", code));
    QVERIFY(failed.wait());
    QCOMPARE(failed.first().at(0).toStringList(), lines);
    QCOMPARE(log.count("[GUIManager] WARN: Maintenance barcode not applied : " + lines.first()), 1);
    if (code.contains("validator"))
        QCOMPARE(log.count("[GUIManager] WARN: " + lines.first()), 1);
    QTest::qWait(300);
    QCOMPARE(applied.count(), 0);
    QCOMPARE(m_service->count(Blm + "/config/set"), 0);
    QCOMPARE(m_service->count("orvo/network/ethernet/config/set"), 0);
    QCOMPARE(m_service->count(Inspector + "/audio/play"), 0);
    QCOMPARE(m_service->count(Board + "/led/play/request/1"), 0);
    QCOMPARE(m_manager->validator().config()->obuUrl(), before);
    QCOMPARE(m_manager->network().ethernet()->config()->gateway(), QString());
}

void TestGUIManager::secretsNeverLogged_data()
{
    QTest::addColumn<QString>("obc");
    QTest::addColumn<QString>("password"); // as the validation service must get it
    QTest::addColumn<QString>("shown");    // in the pop-up
    QTest::newRow("plain") << "mqtt://obc:bc-Secret@10.1.1.2:1883" << "bc-Secret"
                           << "OBC : mqtt://obc:********@10.1.1.2:1883";
    // Escaped, any sign is the password's own.
    QTest::newRow("escaped signs") << "mqtt://obc:bc-Secret%2F%3F%23%40%3A@10.1.1.2:1883" << "bc-Secret/?#@:"
                                   << "OBC : mqtt://obc:********@10.1.1.2:1883";
    QTest::newRow("escaped blank and percent") << "mqtt://obc:bc-Secret%20%25x@10.1.1.2" << "bc-Secret %x"
                                               << "OBC : mqtt://obc:********@10.1.1.2";
    // Refused, and still masked in the warning and in the failure pop-up.
    QTest::newRow("raw signs") << "mqtt://obc:bc-Secret/?#x@10.1.1.2:1883" << ""
                               << "OBC URL is not valid : mqtt://obc:********@10.1.1.2:1883";
    QTest::newRow("raw blank") << "mqtt://obc:bc-Secret x@10.1.1.2:1883" << ""
                               << "OBC URL is not valid : mqtt://obc:********@10.1.1.2:1883";
    QTest::newRow("raw at sign") << "mqtt://obc:bc-Secret@x@10.1.1.2:99999" << ""
                                 << "OBC URL is not valid : mqtt://obc:********@10.1.1.2:99999";
}

// At the most verbose level no line shows a secret: not the broker password or the PIN set
// over the broker (the Data line, the change map, the table, the client's dumps of what it
// receives and publishes, /config included), nor the on-board computer's password received
// from the validation service or scanned from a maintenance barcode (nor its pop-up).
void TestGUIManager::secretsNeverLogged()
{
    QFETCH(QString, obc);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    startController();
    QVERIFY(m_service->publish("orvo/network/ethernet/state", QJsonObject{{"interface", "eth0"}}));
    LogCapture log;
    manager::Logger::instance()->setLevel(4);
    QVERIFY(m_service->publish(Ui + "/config/set", QJsonObject{{"mqtt", QJsonObject{{"password", "pa55-word"}}},
                                                               {"gui", QJsonObject{{"settingsPin", "7391"}}}}));
    QTRY_VERIFY(log.contains("MQTT configuration changed. Applying."));
    QTRY_COMPARE(m_manager->mqttClient().state(), manager::MqttTransport::Connected);
    m_config->print();
    // Sent until it arrives: the client has just reconnected and may not be subscribed yet.
    const QJsonObject obu{{"blm", QJsonObject{{"obu_host", "10.1.1.1"}, {"obu_username", "obc"},
                                              {"obu_password", "obu-S3cret"}}}};
    QTRY_VERIFY(m_service->publish(Blm + "/config", obu)
                && m_manager->validator().config()->obuUrl().password() == QStringLiteral("obu-S3cret"));

    m_manager->settingsLoginRequest("7391");
    QVERIFY(m_manager->session().sessionActive());
    QSignalSpy applied(m_manager.data(), &GUIManager::barcodeConfigurationApplied);
    QSignalSpy failed(m_manager.data(), &GUIManager::barcodeConfigurationFailed);
    QVERIFY(m_service->publish(Blm + "/barcode/maintenance/scanned", QJsonObject{{"validator", QJsonObject{{"obc", obc}}}}));
    QSignalSpy &answer = password.isEmpty() ? failed : applied;
    QVERIFY(answer.wait());
    QCOMPARE(answer.first().at(0).toStringList(), QStringList({shown}));
    if (!password.isEmpty()) {
        QVERIFY(m_service->waitFor(Blm + "/config/set"));
        QCOMPARE(m_service->lastJson(Blm + "/config/set").value("blm").toObject().value("obu_password").toString(),
                 password);
    }
    manager::Logger::instance()->setLevel(2);

    QVERIFY(password.isEmpty() || log.contains("[MqttClient] Publishing to topic 'orvo/blm/config/set'"));
    QVERIFY(log.contains("[GUIManager] Data : "));
    for (const QString &text : log.texts()) {
        for (const char *secret : {"pa55-word", "7391", "obu-S3cret", "bc-Secret"})
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
    }
    // Peers may read the PIN on /config; only the log is kept from it.
    QCOMPARE(m_service->lastJson(Ui + "/config").value("gui").toObject().value("settingsPin").toString(),
             QStringLiteral("7391"));
}


// Each row's default passes its own check, a secret row is masked in every payload logged, and
// each reaction is reached by a key the store holds.
void TestGUIManager::settingTableHoldsTogether()
{
    QStringList known{settingtable::key::BridgeBase};
    for (const settingtable::Setting &row : settingtable::settings()) {
        known << row.key;
        QVERIFY2(settingtable::accepts(row.key, QJsonValue::fromVariant(row.value)), qPrintable(row.key));
        const QJsonObject member{{row.key.section('/', 1), "Plain-Value-7"}};
        const QByteArray payload = QJsonDocument(QJsonObject{{row.key.section('/', 0, 0), member}}).toJson();
        QVERIFY2(secrets::maskedPayload(payload).contains("Plain-Value-7") != row.secret, qPrintable(row.key));
    }
    for (const QString &reaction : GUIManager::reactionKeys()) {
        const bool group = reaction.endsWith('/');
        QVERIFY2(std::any_of(known.cbegin(), known.cend(),
                             [&](const QString &key) { return group ? key.startsWith(reaction) : key == reaction; }),
                 qPrintable(reaction));
    }
}

QTEST_MAIN(TestGUIManager)
#include "tst_guimanager.moc"
