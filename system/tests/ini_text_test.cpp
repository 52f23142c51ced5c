/*
 * Checks readIniText against QSettings in INI format. In the first test each text is parsed by
 * both, and the sorted key lists and every key's value must match once both sides are turned into
 * an IniValue and shown as a bracketed, bar-joined string. In the second test QSettings writes a
 * set of values, and the file it wrote is read back with readIniText, each key expected to equal
 * iniValueOf of the value that was written. The fixture gives every text a new, numbered file in a
 * temporary folder.
 */
#include "system/ini_text.h"
#include "testing/test_files.h"

#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// What the settings library's value reads as, in the form readIniText gives.
IniValue asIniValue(const QVariant& value) {
    // A list becomes one IniValue item per element, each taking the first item of its own
    // conversion.
    if (value.userType() == QMetaType::QVariantList) {
        IniValue items;
        for (const QVariant& item : value.toList()) {
            // value(0) gives an empty string when an element converts to an empty IniValue, so the
            // list keeps one item per element.
            items.append(asIniValue(item).value(0));
        }
        return items;
    }
    // A value with no INI form, where iniValueOf's optional is empty, reads as the single item
    // "<binary>".
    return iniValueOf(value).value_or(IniValue{QStringLiteral("<binary>")});
}

std::string shown(const IniValue& value) {
    // Turns the value into a readable std::string for gtest's messages: items "a" and "b" show as
    // "[a|b]".
    return ("[" + value.join(QStringLiteral("|")) + "]").toStdString();
}

class IniTextTest : public testing::Test {
protected:
    // A file of its own each time: the settings library caches what it read.
    QString fileWith(const std::string& text) {
        // The counter is raised before use, so the first file is "1.ini", then "2.ini", and no
        // name repeats within one test.
        const QString path = dir.filePath(QStringLiteral("%1.ini").arg(++files));
        testing_support::writeFile(path.toStdString(), text);
        return path;
    }

    QTemporaryDir dir;
    int files = 0;
};

// Keys and values as the library reads them, for the forms that files written by hand or by other
// programs hold.
TEST_F(IniTextTest, ReadsWhatTheSettingsLibraryReads) {
    const std::string texts[] = {
        "[Server]\nhost=plandeck.example\nport=9981\nsecured=true\n",
        "top=1\n[General]\nalso=2\n[%General]\nnamed=3\n",
        "[Server]\n  host =  spaced value  \t\nport\t=\t7\n",
        "[A]\nquoted=\"  keep blanks, and commas  \"\nlist=a, b ,c\nempty=\nlistEmpty=a,,\n",
        "[A]\nescapes=tab\\there\\nnew\\\\slash\\\"quote\\x41\\101z\nhexEnd=\\x4\ntrail=a  \\\n",
        "[A]\ncontinued=first\\\nsecond\nmulti=\"one\ntwo\"\n",
        "; comment\n[A]\nkey=value;after\n;x=y\n  ; indented comment\nnext=1\n",
        "[A]\nkey=1\n[B]\nkey=2\n[A]\nkey=3\nother=4\n",
        "[Sp%20ace]\nk%U00e9y=v\nsub\\key=w\n",
        "\xEF\xBB\xBF[A]\nutf=h\xC3\xA9llo \xE2\x82\xAC\n",
        "[A]\nat=@@text\nplain=@text\nstr=@String(abc)\ninvalid=@Invalid()\nbytes=@ByteArray(xy)\n",
        "[A]\natList=@@a, b\nmixed=@x, y\n",
        "[A]\nno equals sign\nkey=v\n",
        "[A]\r\nwindows=yes\r\nother=no\r\n",
        "[A]\nq=\"a\" tail\nr=x\"y\"z\n",
        "[A]\noct=\\0z\\7\\18\n",
    };
    for (const std::string& text : texts) {
        const IniKeys read = readIniText(text);
        QSettings settings(fileWith(text), QSettings::IniFormat);
        // The texts are written as UTF-8 bytes, including a byte order mark and non-ASCII letters,
        // so the library must decode them the same way.
        settings.setIniCodec("UTF-8");
        QStringList expectedKeys = settings.allKeys();
        expectedKeys.sort();
        QStringList readKeys = read.keys();
        // Both lists are sorted because neither side's key order is assumed to match the other's.
        readKeys.sort();
        EXPECT_EQ(readKeys, expectedKeys) << text;
        // Looping over the library's keys means a key that readIniText missed is compared as its
        // default, empty value and shows up as a mismatch.
        for (const QString& key : expectedKeys) {
            EXPECT_EQ(shown(read.value(key)), shown(asIniValue(settings.value(key))))
                << text << " key " << key.toStdString();
        }
    }
}

// Whatever the library writes of a value reads back as the value's own form; a value cut short
// does not.
TEST_F(IniTextTest, ValuesWrittenByTheSettingsLibraryReadBackAsTheirForm) {
    const QVariant values[] = {
        QStringLiteral("plandeck.example"),
        QStringLiteral("  blanks around  "),
        QStringLiteral("a,b;c=d"),
        QStringLiteral("@starts with at"),
        QStringLiteral("quote \" backslash \\ tab \t newline \n"),
        QString(QStringLiteral("nul")).append(QChar(0)).append(QStringLiteral("1f")),
        QStringLiteral("h\u00e9llo \u20ac"),
        QString(),
        QVariant::fromValue<quint64>(18446744073709551615ull),
        QVariant(-12),
        QVariant(true),
        QVariant(false),
        QVariant(2.5),
        QStringList{QStringLiteral("one"), QStringLiteral("t,wo"), QStringLiteral("@three")},
        QStringList{QStringLiteral("single")},
        QStringList{},
        QByteArray("bytes\x01\xff", 7),
    };
    // An empty file gives QSettings a known path to write to.
    const QString path = fileWith("");
    {
        // QSettings writes its file when it is destroyed, so the inner block must end before the
        // file is read.
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        int index = 0;
        for (const QVariant& value : values) {
            // The "Group/" prefix puts every value into one section, and each key name holds a
            // space.
            settings.setValue(QStringLiteral("Group/key %1").arg(index++), value);
        }
        // A key with no group, written outside that section.
        settings.setValue(QStringLiteral("top"), QStringLiteral("level"));
    }
    const IniKeys read = readIniText(testing_support::readFile(path.toStdString()));
    int index = 0;
    for (const QVariant& value : values) {
        const QString key = QStringLiteral("Group/key %1").arg(index++);
        // Asserted first, so the dereference on the next line only runs when the value has an INI
        // form.
        ASSERT_TRUE(iniValueOf(value)) << key.toStdString();
        EXPECT_EQ(shown(read.value(key)), shown(*iniValueOf(value))) << key.toStdString();
    }
    EXPECT_EQ(read.value(QStringLiteral("top")), IniValue{QStringLiteral("level")});
    // One key per value plus "top": the written file must yield no extra keys.
    EXPECT_EQ(read.size(), static_cast<qsizetype>(std::size(values)) + 1);
    // A QRect is expected to have no INI form.
    EXPECT_FALSE(iniValueOf(QVariant(QRect(1, 2, 3, 4))));
}

} // namespace
