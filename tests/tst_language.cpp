/*
 * Tests that switching the interface language at run time retranslates the main window, and that
 * the stored language is applied at start. Each test builds its own MainWindow after init() has
 * cleared the settings, so every case starts from the default Chinese interface. Buttons, combo
 * boxes, menu actions, tool tips and status text are read by object name and compared with fixed
 * strings in both languages. Language switches go through the menu actions that languageAction
 * returns. storedLanguageAtStart unregisters the compiled-in resource bundle so the fallback
 * translations folder beside the program can be checked.
 */
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "prefs_windowkit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace WindowKit;

// Unregisters and registers the program's compiled-in bundle (catalogues included).
static void dropBundle()
{
    Q_CLEANUP_RESOURCE(velora);
}

static void restoreBundle()
{
    Q_INIT_RESOURCE(velora);
}

namespace {

QStringList tabTexts(MainWindow &window)
{
    // Five empty slots, one per tab index, so a tab with no matching button compares as an empty
    // string. A later button with the same index overwrites an earlier one.
    QStringList texts(5);
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        const QVariant index = button->property("tabIndex");
        // Buttons without a tabIndex property, or with one outside 0 to 4, are not tabs and are
        // skipped.
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < 5)
            texts[index.toInt()] = button->text();
    }
    return texts;
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

// Switching the interface language at run time and restoring it at start.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void switchToEnglishAndBack();
    void lyricsHeaderFollowsTheLanguage_data();
    void lyricsHeaderFollowsTheLanguage();
    void storedLanguageAtStart_data();
    void storedLanguageAtStart();
    void qtTextsFollowTheLanguage();

private:
    // Holds the two tagged audio files that switchToEnglishAndBack lists as the restored library.
    QTemporaryDir m_dir;
    // Started once in initTestCase and cleared before every test in init.
    ModalBoxCloser m_closer;
};

void TestLanguage::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    QVERIFY(m_dir.isValid());
    // Two files, both with a first field of 1 and empty second and third text fields.
    QVERIFY(
        writeTaggedAudio({ { m_dir.filePath(QStringLiteral("1.flac")), QStringLiteral("One"), QString(), QString(), 1 },
            { m_dir.filePath(QStringLiteral("2.flac")), QStringLiteral("Two"), QString(), QString(), 1 } }));
    m_closer.start();
}

void TestLanguage::init()
{
    // Without this, a language stored by an earlier test would carry into the next window.
    clearSettings();
    m_closer.clear();
}

void TestLanguage::switchToEnglishAndBack()
{
    {
        // A restored library of two files gives the local tab a count.
        QSettings settings;
        // The scope ends before the window is built, so this QSettings object is destroyed and its
        // values written before MainWindow reads them.
        QVariantList files;
        for (const QString &name : { QStringLiteral("1.flac"), QStringLiteral("2.flac") })
            files.append(QVariantMap { { QStringLiteral("filePath"), m_dir.filePath(name) } });
        settings.setValue(QStringLiteral("localMusic/musicFiles"), files);
        settings.setValue(QStringLiteral("localMusic/fileCount"), 2);
    }
    MainWindow window;
    auto *searchMode = window.findChild<QComboBox *>(QStringLiteral("searchModeCombo"));
    // Polled with QTRY because the "(2)" count can appear only after events are processed.
    QTRY_COMPARE(tabTexts(window).at(4), QStringLiteral("本地音乐 (2)"));
    QCOMPARE(comboItems(searchMode), (QStringList { QStringLiteral("网络"), QStringLiteral("本地") }));
    // Selecting the second item checks that retranslating the combo keeps the selection; see the
    // index checks after each switch.
    searchMode->setCurrentIndex(1);

    languageAction(window, QStringLiteral("en"))->trigger();
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    QCOMPARE(statusText(window), QStringLiteral("Switched to English"));
    // The tabs are listed by tabIndex 0 to 4, and only the local tab has a count other than 0.
    QCOMPARE(tabTexts(window),
        (QStringList { QStringLiteral("All Albums (0)"), QStringLiteral("All Songs (0)"),
            QStringLiteral("Playlist (0)"), QStringLiteral("Charts"), QStringLiteral("Local Music (2)") }));
    QCOMPARE(comboItems(searchMode), (QStringList { QStringLiteral("Online"), QStringLiteral("Local") }));
    QCOMPARE(searchMode->currentIndex(), 1);
    // Laid out, the box is wide enough for its longer English item ("Online", not "Onli").
    window.show();
    // Layout happens only after show() and event processing, hence the polling. A box still sized
    // for the shorter Chinese items would report a width below its hint.
    QTRY_VERIFY2(searchMode->width() >= searchMode->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(searchMode->width()).arg(searchMode->sizeHint().width())));
    QCOMPARE(window.windowTitle(), QStringLiteral("Velora"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("logo"))->text(), QStringLiteral("  Velora"));
    QCOMPARE(
        window.findChild<QPushButton *>(QStringLiteral("selectFolderBtn"))->text(), QStringLiteral("Choose Directory"));
    // Nothing plays and the play mode is the first one: the tool tips say so.
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("playBtn"))->toolTip(), QStringLiteral("Play"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("modeBtn"))->toolTip(), QStringLiteral("Sequential"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("volumeIcon"))->toolTip(), QStringLiteral("Volume"));
    QCOMPARE(comboItems(window.findChild<QComboBox *>(QStringLiteral("rankingTypeSelector"))),
        (QStringList { QStringLiteral("Artist Charts"), QStringLiteral("Song Charts") }));
    QStringList menu;
    // Separators have no text, so they are left out, and the list holds just the seven named
    // entries.
    for (QAction *action : window.findChild<QToolButton *>(QStringLiteral("menuBtn"))->menu()->actions()) {
        if (!action->isSeparator())
            menu.append(action->text());
    }
    QCOMPARE(menu,
        (QStringList { QStringLiteral("Auto-start on Boot"), QStringLiteral("Auto-play on Launch"),
            QStringLiteral("Close to Tray"), QStringLiteral("Light Theme"), QStringLiteral("Language"),
            QStringLiteral("Keyboard Shortcuts"), QStringLiteral("About Velora") }));
    // The Chinese entry is named in the interface language. The English entry reads "English" here
    // and, by the later check, in Chinese too.
    QCOMPARE(languageAction(window, QStringLiteral("zh"))->text(), QStringLiteral("Simplified Chinese"));
    QCOMPARE(languageAction(window, QStringLiteral("en"))->text(), QStringLiteral("English"));

    // Switching back must restore the Chinese texts together with the local count and the selected
    // search mode.
    languageAction(window, QStringLiteral("zh"))->trigger();
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("zh"));
    QCOMPARE(statusText(window), QStringLiteral("已切换到简体中文"));
    QCOMPARE(tabTexts(window).at(4), QStringLiteral("本地音乐 (2)"));
    QCOMPARE(tabTexts(window).at(0), QStringLiteral("所有专辑 (0)"));
    QCOMPARE(comboItems(searchMode), (QStringList { QStringLiteral("网络"), QStringLiteral("本地") }));
    QCOMPARE(searchMode->currentIndex(), 1);
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("selectFolderBtn"))->text(), QStringLiteral("选择目录"));
    QCOMPARE(languageAction(window, QStringLiteral("en"))->text(), QStringLiteral("English"));
    QCOMPARE(window.windowTitle(), QStringLiteral("维洛拉"));
}

void TestLanguage::lyricsHeaderFollowsTheLanguage_data()
{
    // Each list holds the three label texts in the order of the labels vector in the test.
    QTest::addColumn<QStringList>("shown"); // title, artist, album
    QTest::addColumn<QStringList>("english");
    QTest::addColumn<QStringList>("chineseAgain");
    QTest::newRow("nothing playing") << QStringList { QStringLiteral("未播放"), QString(), QString() }
                                     << QStringList { QStringLiteral("Not Playing"), QString(), QString() }
                                     << QStringList { QStringLiteral("未播放"), QString(), QString() };
    // A blank title is treated like nothing playing and is shown as the translated placeholder.
    QTest::newRow("empty title") << QStringList { QString(), QString(), QString() }
                                 << QStringList { QStringLiteral("Not Playing"), QString(), QString() }
                                 << QStringList { QStringLiteral("未播放"), QString(), QString() };
    // The song's own texts stay; the fixed prefixes change, in both directions.
    QTest::newRow("song shown")
        << QStringList { QStringLiteral("Song"), QStringLiteral("演唱: Ann"), QStringLiteral("专辑: Blue") }
        << QStringList { QStringLiteral("Song"), QStringLiteral("Artist: Ann"), QStringLiteral("Album: Blue") }
        << QStringList { QStringLiteral("Song"), QStringLiteral("演唱: Ann"), QStringLiteral("专辑: Blue") };
    // A "Singer: " prefix is rewritten to the current English prefix, and then to the Chinese one.
    QTest::newRow("older English prefix")
        << QStringList { QStringLiteral("Song"), QStringLiteral("Singer: Ann"), QString() }
        << QStringList { QStringLiteral("Song"), QStringLiteral("Artist: Ann"), QString() }
        << QStringList { QStringLiteral("Song"), QStringLiteral("演唱: Ann"), QString() };
    // Texts with no recognised prefix pass through both switches unchanged.
    QTest::newRow("no prefix stays")
        << QStringList { QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("Blue") }
        << QStringList { QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("Blue") }
        << QStringList { QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("Blue") };
}

void TestLanguage::lyricsHeaderFollowsTheLanguage()
{
    QFETCH(QStringList, shown);
    QFETCH(QStringList, english);
    QFETCH(QStringList, chineseAgain);
    MainWindow window;
    // Found by object name; setting their texts directly leaves playback out, so only the
    // retranslation of what is shown is tested.
    const QList<QLabel *> labels { window.findChild<QLabel *>(QStringLiteral("lyricsTitle")),
        window.findChild<QLabel *>(QStringLiteral("lyricsArtist")),
        window.findChild<QLabel *>(QStringLiteral("lyricsAlbum")) };
    const auto texts = [&labels] {
        QStringList result;
        for (QLabel *label : labels)
            result.append(label->text());
        return result;
    };
    // The three labels and the three entries of shown are paired by index.
    for (int i = 0; i < labels.size(); ++i)
        labels.at(i)->setText(shown.at(i));

    languageAction(window, QStringLiteral("en"))->trigger();
    QCOMPARE(texts(), english);
    languageAction(window, QStringLiteral("zh"))->trigger();
    QCOMPARE(texts(), chineseAgain);
}

void TestLanguage::storedLanguageAtStart_data()
{
    QTest::addColumn<QString>("stored");
    // When false, the test unregisters the bundle before the window is built, so only the fallback
    // folder is left.
    QTest::addColumn<bool>("bundled"); // the catalogues are in the program's resources
    QTest::addColumn<QString>("folderButton");
    // An empty string means neither language entry is checked, as for the unknown code "fr".
    QTest::addColumn<QString>("checked"); // the language entry checked in the menu
    QTest::newRow("English") << QStringLiteral("en") << true << QStringLiteral("Choose Directory")
                             << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("zh") << true << QStringLiteral("选择目录") << QStringLiteral("zh");
    // An unknown code with the bundle available leaves the interface in Chinese.
    QTest::newRow("unknown: Chinese resource")
        << QStringLiteral("fr") << true << QStringLiteral("选择目录") << QString();
    // With no bundle, "fr" still ends up in English, from the vl_en.qm file in the fallback
    // folder.
    QTest::newRow("unknown, no resource: English file")
        << QStringLiteral("fr") << false << QStringLiteral("Choose Directory") << QString();
    QTest::newRow("English, no resource: English file")
        << QStringLiteral("en") << false << QStringLiteral("Choose Directory") << QStringLiteral("en");
    // Even with no bundle and no vl_zh.qm file, the button still reads Chinese.
    QTest::newRow("Chinese, no resource, no file")
        << QStringLiteral("zh") << false << QStringLiteral("选择目录") << QStringLiteral("zh");
}

void TestLanguage::storedLanguageAtStart()
{
    QFETCH(QString, stored);
    QFETCH(bool, bundled);
    QFETCH(QString, folderButton);
    QFETCH(QString, checked);
    QSettings().setValue(QStringLiteral("language"), stored);

    // The fallback folder beside the program holds the English catalogue only.
    const QString fallbackDir = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    const QString fallback = fallbackDir + QStringLiteral("/vl_en.qm");
    // QFile::copy does not overwrite, so a copy left by an earlier row is removed first.
    QFile::remove(fallback);
    QVERIFY(QDir().mkpath(fallbackDir));
    // Copied while the bundle is still registered; after dropBundle this resource path no longer
    // exists.
    QVERIFY(QFile::copy(QStringLiteral(":/translations/vl_en.qm"), fallback));
    // Guarantees the last row really has no Chinese catalogue to fall back on.
    QVERIFY(!QFile::exists(fallbackDir + QStringLiteral("/vl_zh.qm")));

    if (!bundled)
        dropBundle();
    {
        // Scoped so the window is destroyed before the bundle is registered again.
        MainWindow window;
        if (!bundled)
            QVERIFY(!QFile::exists(QStringLiteral(":/translations/vl_en.qm")));
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("selectFolderBtn"))->text(), folderButton);
        for (const QString &code : { QStringLiteral("zh"), QStringLiteral("en") })
            QCOMPARE(languageAction(window, code)->isChecked(), code == checked);
    }
    if (!bundled)
        restoreBundle();
    QFile::remove(fallback);
    QDir().rmdir(fallbackDir);
    // Start-up must not rewrite the stored value; for example, an unknown "fr" stays "fr".
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), stored);
}

// The buttons of question boxes come from Qt's own catalogue, which must follow the interface.
void TestLanguage::qtTextsFollowTheLanguage()
{
    // A new box each time, so the button text comes from whichever translators are installed at
    // the moment of the call.
    auto yesText = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    };
    // True when any character lies in the CJK Unified Ideographs block, U+4E00 to U+9FFF.
    auto hasChinese = [](const QString &text) {
        return std::any_of(
            text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };
    MainWindow window;
    // With cleared settings the interface starts in Chinese, so the Yes button must already be
    // translated by Qt's catalogue.
    QVERIFY2(hasChinese(yesText()),
        qPrintable(QStringLiteral("\"%1\": is Qt's catalogue installed (Debian package "
                                  "qt6-translations-l10n)?")
                       .arg(yesText())));
    languageAction(window, QStringLiteral("en"))->trigger();
    // The ampersand marks the mnemonic, so the untranslated Qt text is "&Yes".
    QCOMPARE(yesText(), QStringLiteral("&Yes"));
    languageAction(window, QStringLiteral("zh"))->trigger();
    QVERIFY(hasChinese(yesText()));
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
