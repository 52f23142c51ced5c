// The process-wide user locale and the comparison and upper-casing that follow its rules.

#include "platform/win/user_locale.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <climits>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace win {

namespace {

QCollator makeCollator(const std::string& name) {
    QCollator collator{QLocale(QString::fromStdString(name))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The locale and the collator built for it change together.
struct State {
    UserLocale locale;
    QCollator collator;

    explicit State(UserLocale l) : locale(std::move(l)), collator(makeCollator(locale.name)) {}

    void replace(UserLocale l) {
        collator = makeCollator(l.name);
        locale = std::move(l);
    }
};

std::mutex stateMutex;
std::optional<State> state;

// Call with stateMutex held.
State& currentState() {
    if (!state) {
        state.emplace(systemUserLocale());
    }
    return *state;
}

QString toQString(std::wstring_view text) {
    // Qt 5 sizes are int, and a negative size would mean "read up to a null".
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long for comparison");
    }
    return QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
}

// Qt 5's bcp47Name() leaves out a territory that is the default for the language ("en" for
// en_US); the Windows name always carries it.
std::string localeName(const QLocale& locale) {
    QString name = locale.bcp47Name();
    const QString territory = locale.name().section(QLatin1Char('_'), 1);
    if (!territory.isEmpty() && !name.endsWith(QLatin1Char('-') + territory)) {
        name += QLatin1Char('-') + territory;
    }
    return name.toStdString();
}

} // namespace

UserLocale userLocaleFrom(const QLocale& locale) {
    if (locale.language() == QLocale::C) {
        return userLocaleFrom(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    UserLocale result;
    result.name = localeName(locale);
    result.decimalPoint = static_cast<wchar_t>(locale.decimalPoint().unicode());
    result.thousandsSeparator = static_cast<wchar_t>(locale.groupSeparator().unicode());
    // Qt counts Monday = 1 ... Sunday = 7.
    result.firstDayOfWeek = static_cast<int>(locale.firstDayOfWeek()) - 1;
    result.twoDigitYearMax = 2049;
    return result;
}

UserLocale systemUserLocale() {
    return userLocaleFrom(QLocale::system());
}

const UserLocale& userLocale() {
    // The object stays in place; setUserLocale overwrites it.
    const std::lock_guard lock(stateMutex);
    return currentState().locale;
}

void setUserLocale(UserLocale locale) {
    const std::lock_guard lock(stateMutex);
    if (state) {
        state->replace(std::move(locale));
    } else {
        state.emplace(std::move(locale));
    }
}

void resetUserLocale() {
    setUserLocale(systemUserLocale());
}

int compareIgnoreCase(std::wstring_view a, std::wstring_view b) {
    const QString left = toQString(a);
    const QString right = toQString(b);
    // The collator initialises itself lazily on first use, so it is not shared unguarded.
    const std::lock_guard lock(stateMutex);
    const int result = currentState().collator.compare(left, right);
    return (result > 0) - (result < 0);
}

std::wstring toUpper(std::wstring_view text) {
    std::wstring upper;
    upper.reserve(text.size());
    for (const wchar_t unit : text) {
        // QChar::toUpper gives the single-code-point mapping, so "ß" stays "ß"; a result that
        // does not fit one unit (possible only with 2-byte units) keeps the original.
        const auto codePoint = static_cast<char32_t>(unit);
        const char32_t mapped = codePoint <= 0x10FFFF ? QChar::toUpper(codePoint) : codePoint;
        const bool fits = mapped <= static_cast<char32_t>(std::numeric_limits<wchar_t>::max());
        upper.push_back(fits ? static_cast<wchar_t>(mapped) : unit);
    }
    return upper;
}

} // namespace win
