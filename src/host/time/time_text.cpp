#include "host/time/time_text.h"

#include <cstdio>

#include "host/time/interfaces.h"
#include "host/time/ole_date.h"

namespace {

// A cursor over the text with the few readers the shapes need.
class TimeTextCursor {
  public:
    explicit TimeTextCursor(std::u16string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    bool Take(char16_t c) {
        if (AtEnd() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    std::size_t SkipBlanks() {
        const std::size_t start = m_pos;
        while (!AtEnd() && IsBlank(m_text[m_pos])) ++m_pos;
        return m_pos - start;
    }
    // Reads minDigits..maxDigits decimal digits.
    std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits) {
        int value = 0;
        std::size_t count = 0;
        while (!AtEnd() && count < maxDigits && IsDigit(m_text[m_pos])) {
            value = value * 10 + (m_text[m_pos] - u'0');
            ++m_pos;
            ++count;
        }
        if (count < minDigits) return std::nullopt;
        return value;
    }
    // Reads ".digits" as a fraction below one.
    std::optional<double> Fraction() {
        if (!Take(u'.')) return std::nullopt;
        double value = 0.0;
        double scale = 0.1;
        std::size_t count = 0;
        while (!AtEnd() && IsDigit(m_text[m_pos])) {
            value += (m_text[m_pos] - u'0') * scale;
            scale /= 10.0;
            ++m_pos;
            ++count;
        }
        if (count == 0) return std::nullopt;
        return value;
    }

  private:
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

// How many fields a shape carries after the year: month, day, hour, minute, second.
int FieldCount(LONG shape) {
    switch (shape) {
        case kTimeTextYear:
            return 0;
        case kTimeTextYearMonth:
            return 1;
        case kTimeTextDate:
            return 2;
        case kTimeTextHours:
            return 3;
        case kTimeTextMinutes:
            return 4;
        case kTimeTextSeconds:
        case kTimeTextFractionalSeconds:
            return 5;
        default:
            return -1;
    }
}

bool ReadFields(TimeTextCursor& cursor, LONG shape, CalendarTime& time) {
    const int fields = FieldCount(shape);
    if (fields < 0) return false;
    time.month = 1;
    time.day = 1;

    auto year = cursor.Number(4, 4);
    if (!year) return false;
    time.year = *year;
    int* const targets[] = {&time.month, &time.day, &time.hour, &time.minute};
    for (int field = 0; field < fields && field < 4; ++field) {
        if (field == 2) {
            // Between date and time: one 'T' or a run of blanks (a 'T' that became a blank).
            if (!cursor.Take(u'T') && cursor.SkipBlanks() == 0) return false;
        } else if (!cursor.Take(field < 2 ? u'-' : u':')) {
            return false;
        }
        auto value = cursor.Number(1, 2);
        if (!value) return false;
        *targets[field] = *value;
    }
    if (fields == 5) {
        if (!cursor.Take(u':')) return false;
        auto seconds = cursor.Number(1, 2);
        if (!seconds) return false;
        time.second = *seconds;
        if (shape == kTimeTextFractionalSeconds) {
            auto fraction = cursor.Fraction();
            if (!fraction) return false;
            time.second += *fraction;
        }
    }
    return true;
}

void AppendNumber(std::u16string& out, int value, int width) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%0*d", width, value);
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(digits[i]));
}

}  // namespace

std::optional<DATE> ParseTimeText(std::u16string_view text, LONG shape) {
    TimeTextCursor cursor(text);
    cursor.SkipBlanks();
    CalendarTime time;
    if (!ReadFields(cursor, shape, time)) return std::nullopt;
    // A time of day may be closed by 'Z' (UTC), itself possibly turned into a blank.
    if (FieldCount(shape) >= 3) cursor.Take(u'Z');
    cursor.SkipBlanks();
    if (!cursor.AtEnd()) return std::nullopt;
    return OleDateFromCalendar(time);
}

std::optional<std::u16string> FormatTime(DATE date, std::u16string_view pattern) {
    const auto time = CalendarFromOleDate(date);
    if (!time) return std::nullopt;
    std::u16string out;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const char16_t letter = pattern[pos];
        std::size_t run = 1;
        while (pos + run < pattern.size() && pattern[pos + run] == letter) ++run;
        switch (letter) {
            case u'y':
                run = run == 2 ? 2 : std::min<std::size_t>(run, 4);
                AppendNumber(out, run == 2 ? time->year % 100 : time->year, run == 2 ? 2 : 4);
                break;
            case u'M':
            case u'd':
            case u'H':
            case u'm':
            case u's': {
                run = std::min<std::size_t>(run, 2);
                const int value = letter == u'M'   ? time->month
                                  : letter == u'd' ? time->day
                                  : letter == u'H' ? time->hour
                                  : letter == u'm' ? time->minute
                                                   : static_cast<int>(time->second);
                AppendNumber(out, value, static_cast<int>(run));
                break;
            }
            default:
                run = 1;
                out.push_back(letter);
                break;
        }
        pos += run;
    }
    return out;
}
