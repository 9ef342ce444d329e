// Date: a time in milliseconds since 1970 (UTC), read and set in UTC or in
// the system's local time zone, with ECMA-262's calendar arithmetic.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Implements the script Date class on a single number of UTC milliseconds held in the object's
// primitive field. Getters shift that number to local time if needed and Split it into calendar
// fields; setters replace some fields, Join them and shift the result back to UTC. The calendar
// arithmetic is done in doubles, so NaN passes through it and marks an invalid date. One Getter
// and one Setter serve the field methods, told apart by the native tag that VqInitDateBuiltins
// gives them.
constexpr double kMsPerDay = 86400000.0;
// This is 100,000,000 days on either side of the epoch.
constexpr double kMaxTime = 8.64e15;

// Rounds down rather than towards zero, so a time of -1 belongs to day -1, the last day of 1969.
double Day(double t) { return std::floor(t / kMsPerDay); }
double DaysInYear(double y) {
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) != 0) return 366;
    return std::fmod(y, 400) != 0 ? 365 : 366;
}
// Counts the days from the epoch to January 1 of y. The three floors count the leap days passed
// since 1970: 1973 gives 365 * 3 + 1 = 1096, the 1 being the leap day of 1972.
double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double YearFromTime(double t) {
    // The mean year length gives a first guess that can be off near a year's edge. The two loops
    // then move it until t lies within year y.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (DayFromYear(y) * kMsPerDay > t) --y;
    while (DayFromYear(y + 1) * kMsPerDay <= t) ++y;
    return y;
}
bool Leap(double y) { return DaysInYear(y) == 366; }
// Zero-based day of the year on which each month starts, with leap years in the second row: March
// starts on day 59 or day 60.
const int kMonthStart[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Also hands back the zero-based day in the year, which Split needs for the date. Day 59 of a leap
// year is below March's 60 and so falls in month 1, as February 29.
int MonthFromTime(double t, double& dayInYear) {
    const double y = YearFromTime(t);
    dayInYear = Day(t) - DayFromYear(y);
    const int leap = Leap(y) ? 1 : 0;
    int m = 0;
    while (m < 11 && dayInYear >= kMonthStart[leap][m + 1]) ++m;
    return m;
}

// Months outside 0 to 11 carry into the year: month 14 is month 2 of the next year, and month -1
// is month 11 of the year before. The date is simply added, so day 0 is the last day of the
// previous month. Any field that is not finite gives NaN.
double MakeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
    const double y = year + std::floor(month / 12);
    const double m = std::fmod(month, 12) < 0 ? std::fmod(month, 12) + 12 : std::fmod(month, 12);
    // The largest valid time is only about 273,800 years from 1970, so this bound leaves room
    // beyond the valid years while keeping the year arithmetic small.
    if (std::fabs(y) > 400000) return NAN;
    return DayFromYear(y) + kMonthStart[Leap(y) ? 1 : 0][int(m)] + date - 1;
}

// Fields may exceed their usual range and carry over by plain addition: 90 minutes are 5,400,000
// ms. Fractions of each field are dropped, including those of ms.
double MakeTime(double h, double min, double s, double ms) {
    if (!std::isfinite(h) || !std::isfinite(min) || !std::isfinite(s) || !std::isfinite(ms)) return NAN;
    return std::trunc(h) * 3600000.0 + std::trunc(min) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
}

// Unlike ECMA-262 the reference keeps fractions of a millisecond and the
// infinities; a finite time out of range is NaN.
double TimeClip(double t) {
    if (std::isfinite(t) && std::fabs(t) > kMaxTime) return NAN;
    // Adding positive zero turns -0 into +0 and changes no other value.
    return t + 0.0;
}

// The local zone's offset from UTC at a UTC time, in milliseconds.
double LocalOffset(double utc) {
    // An infinity or NaN cannot be converted to time_t, so it is stopped here and counts as having
    // no offset.
    if (!std::isfinite(utc)) return 0;
    // Rounds down so that a fraction of a second before 1970 falls in the earlier second.
    const time_t seconds = time_t(std::floor(utc / 1000));
    struct tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC, so a zone two hours ahead gives 7,200,000.
    return double(local.tm_gmtoff) * 1000.0;
}
double LocalTime(double utc) { return utc + LocalOffset(utc); }
double UtcFromLocal(double local) {
    // The offset depends on the UTC time, which is not known yet, so the first lookup treats the
    // local time as UTC and the second uses the corrected guess. Say a zone goes from +1 to +2
    // hours at 01:00 UTC. Local 01:30 first finds +2 and guesses 23:30 the day before; the lookup
    // there finds +1, which gives the right 00:30 UTC.
    const double guess = local - LocalOffset(local);
    return local - LocalOffset(guess);
}

// A time from fields: NaN when one is NaN, an infinity when infinite ones
// agree (their sum), else the calendar's arithmetic.
double FromFields(const double* parts, bool local) {
    double infinite = 0;
    for (int32_t i = 0; i < 7; ++i) {
        if (std::isnan(parts[i])) return NAN;
        if (std::isinf(parts[i])) infinite += parts[i];
    }
    // Opposite infinities add up to NaN, which is returned here as well.
    if (infinite != 0 || std::isnan(infinite)) return infinite;
    double year = std::trunc(parts[0]);
    // Years 0 to 99 mean 1900 to 1999, so 99 becomes 1999 while 100 stays as it is.
    if (year >= 0 && year <= 99) year += 1900;
    const double t = MakeDay(year, std::trunc(parts[1]), std::trunc(parts[2])) * kMsPerDay +
                     MakeTime(parts[3], parts[4], parts[5], parts[6]);
    return local ? UtcFromLocal(t) : t;
}

struct Fields {
    double year, month, date, hours, minutes, seconds, ms, day;
};

// Expects a finite time already shifted to the wanted zone, since it knows nothing of zones
// itself. The month and the weekday count from 0, the date from 1.
Fields Split(double t) {
    Fields f;
    double dayInYear;
    f.year = YearFromTime(t);
    f.month = MonthFromTime(t, dayInYear);
    f.date = dayInYear - kMonthStart[Leap(f.year) ? 1 : 0][int(f.month)] + 1;
    double inDay = std::fmod(t, kMsPerDay);
    // fmod keeps the sign of t, so times before 1970 need a day added: -1 becomes 86,399,999,
    // which is 23:59:59.999.
    if (inDay < 0) inDay += kMsPerDay;
    f.hours = std::floor(inDay / 3600000.0);
    f.minutes = std::fmod(std::floor(inDay / 60000.0), 60);
    f.seconds = std::fmod(std::floor(inDay / 1000.0), 60);
    f.ms = std::fmod(inDay, 1000);
    // Day 0 was a Thursday, which is 4 when Sunday is 0. Days before the epoch can leave a
    // negative remainder, which the next line lifts into 0 to 6.
    f.day = std::fmod(Day(t) + 4, 7);
    if (f.day < 0) f.day += 7;
    return f;
}

// The reverse of Split, except that a fraction of a millisecond is lost in MakeTime. The weekday
// is ignored, as it follows from the other fields.
double Join(const Fields& f) {
    return MakeDay(f.year, f.month, f.date) * kMsPerDay + MakeTime(f.hours, f.minutes, f.seconds, f.ms);
}

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec / 1000000);
}

// Gives null for an object of another kind. The methods then return true with their result
// untouched, so a misplaced call is no script error.
VqObject* ThisDate(VqCall& c) {
    VqObject* o = c.This();
    return o && o->kind == VqObjectKind::Date ? o : nullptr;
}

bool DateConstruct(VqCall& c) {
    VqObject* o = c.This();
    if (!c.constructing || !o) {
        // Date() as a function gives the time now as text.
        VqObject* d = c.vm.NewObject(nullptr);
        if (!d) return false;
        // Only this local variable holds the new object, so it is rooted while the property lookup
        // and the text conversion run.
        VqScriptVM::TempRoot keep(c.vm, VqValue::Object(d));
        d->kind = VqObjectKind::Date;
        d->primitive = VqValue::Number(TimeClip(Now()));
        VqScriptString* s;
        VqValue dateProto;
        if (!c.vm.GetProperty(c.callee, c.vm.names.prototype, dateProto, VqValue::Object(c.callee))) return false;
        d->proto = dateProto.AsObject();
        if (!c.vm.ToString(VqValue::Object(d), s)) return false;
        c.result = VqValue::String(s);
        return true;
    }
    double t;
    if (c.argc == 0) {
        t = Now();
    } else if (c.argc == 1) {
        if (!VqArgNumber(c, 0, t)) return false;
    } else {
        // Fields up to the first undefined one; the rest keep their defaults.
        double parts[7] = {0, 0, 1, 0, 0, 0, 0};
        // Stopping at the first undefined argument also ignores those after it: (2009, undefined,
        // 5) is January 1, 2009, not January 5.
        for (int32_t i = 0; i < c.argc && i < 7 && !c.args[i].IsUndefined(); ++i)
            if (!VqArgNumber(c, i, parts[i])) return false;
        t = FromFields(parts, true);
    }
    // The object becomes a Date only once the arguments have converted, so a failed conversion
    // leaves it as it was.
    o->kind = VqObjectKind::Date;
    o->primitive = VqValue::Number(TimeClip(t));
    c.result = VqValue::Object(o);
    return true;
}

// The values up to kMs are also the positions in Setter's slots, so their order must match it.
// kUtc is a bit above all of them and can be combined with any: getUTCMonth has the tag 1 | 16 =
// 17.
enum Field : int32_t { kYear, kMonth, kDate, kHours, kMinutes, kSeconds, kMs, kDay, kShortYear };
constexpr int32_t kUtc = 16;

bool Getter(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (!o) return true;
    const double t = o->primitive.number;
    // The infinities have no calendar fields either, so they read as NaN here although getTime
    // returns them unchanged.
    if (!std::isfinite(t)) {
        c.result = VqValue::Number(NAN);
        return true;
    }
    const bool utc = c.callee->nativeTag & kUtc;
    const Fields f = Split(utc ? t : LocalTime(t));
    double v = 0;
    switch (c.callee->nativeTag & ~kUtc) {
        case kYear:
            v = f.year;
            break;
        case kShortYear:
            v = f.year - 1900;
            break;
        case kMonth:
            v = f.month;
            break;
        case kDate:
            v = f.date;
            break;
        case kHours:
            v = f.hours;
            break;
        case kMinutes:
            v = f.minutes;
            break;
        case kSeconds:
            v = f.seconds;
            break;
        case kMs:
            v = f.ms;
            break;
        case kDay:
            v = f.day;
            break;
    }
    c.result = VqValue::Number(v);
    return true;
}

// setX(value, ...): the field and those after it that the method takes.
bool Setter(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (!o) return true;
    const bool utc = c.callee->nativeTag & kUtc;
    const int32_t field = c.callee->nativeTag & ~kUtc;
    double t = o->primitive.number;
    const bool yearSetter = field == kYear || field == kShortYear;
    if (!std::isfinite(t)) {
        if (!yearSetter) {
            c.result = VqValue::Number(NAN);
            return true;
        }
        // Setting the year revives an invalid date, starting from the fields of time 0. The other
        // setters return NaN before looking at their arguments.
        t = 0;
    }
    Fields f = Split(utc ? t : LocalTime(t));
    double* slots[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    const int32_t first = field == kShortYear ? kYear : field;
    // Extra arguments stay within their group: year setters can reach the date, and hour setters
    // the milliseconds, but setDate never runs on into the hours.
    const int32_t last = first <= kDate ? kDate : kMs;
    for (int32_t i = 0; i < c.argc && first + i <= last; ++i) {
        double v;
        if (!VqArgNumber(c, i, v)) return false;
        // Only setYear shortens years: setYear(99) means 1999, while setFullYear(99) means the
        // year 99.
        if (i == 0 && field == kShortYear && std::isfinite(v) && std::trunc(v) >= 0 && std::trunc(v) <= 99)
            v = 1900 + std::trunc(v);
        *slots[first + i] = v;
    }
    // Fields that no longer fit together carry over: setMonth(1) on January 31, 2009 asks for
    // February 31 and gives March 3. The object is written only after all conversions have
    // succeeded.
    const double joined = Join(f);
    const double result = TimeClip(utc ? joined : UtcFromLocal(joined));
    o->primitive = VqValue::Number(result);
    c.result = VqValue::Number(result);
    return true;
}

bool GetTime(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (o) c.result = o->primitive;
    return true;
}

bool SetTime(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (!o) return true;
    // Called without an argument, setTime makes the date invalid.
    double t = NAN;
    if (c.argc > 0 && !VqArgNumber(c, 0, t)) return false;
    o->primitive = VqValue::Number(TimeClip(t));
    c.result = o->primitive;
    return true;
}

bool TimezoneOffset(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (!o) return true;
    const double t = o->primitive.number;
    // The sign is turned round, so a zone two hours ahead of UTC gives -120.
    c.result = VqValue::Number(std::isnan(t) ? NAN : -LocalOffset(t) / 60000.0);
    return true;
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// "Tue Apr 14 23:35:34 GMT+0200 2009" in local time; "Invalid Date" for NaN.
int32_t VqFormatDate(double t, char* out, int32_t capacity) {
    // NaN has to leave here, because the fields below are converted to int and index the name
    // arrays.
    if (std::isnan(t)) return std::snprintf(out, size_t(capacity), "Invalid Date");
    // The infinities read as the epoch in UTC, on day 0 of the week.
    const bool infinite = std::isinf(t);
    const double offset = infinite ? 0 : LocalOffset(t);
    Fields f = Split(infinite ? 0 : t + offset);
    if (infinite) f.day = 0;
    const int32_t minutes = int32_t(offset / 60000.0);
    // The sign is printed on its own, so hours and minutes come from the magnitude: -210 minutes
    // print as -0330.
    const int32_t magnitude = minutes < 0 ? -minutes : minutes;
    return std::snprintf(out, size_t(capacity), "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", kDays[int(f.day)],
                         kMonths[int(f.month)], int(f.date), int(f.hours), int(f.minutes), int(f.seconds),
                         minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60, f.year);
}

namespace {

bool DateToString(VqCall& c) {
    VqObject* o = ThisDate(c);
    if (!o) return true;
    char text[96];
    const int32_t n = VqFormatDate(o->primitive.number, text, sizeof text);
    VqScriptString* s = c.vm.NewString(text, n);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

bool DateUtc(VqCall& c) {
    // Year and month have no usable default, so fewer than two arguments give NaN. Unlike the
    // constructor, this does not stop at an undefined argument, and an infinite field gives NaN
    // instead of an infinity.
    double parts[7] = {NAN, NAN, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < c.argc && i < 7; ++i)
        if (!VqArgNumber(c, i, parts[i])) return false;
    if (std::isfinite(parts[0])) {
        const double y = std::trunc(parts[0]);
        if (y >= 0 && y <= 99) parts[0] = 1900 + y;
    }
    c.result = VqValue::Number(TimeClip(MakeDay(parts[0], std::trunc(parts[1]), std::trunc(parts[2])) * kMsPerDay +
                                        MakeTime(parts[3], parts[4], parts[5], parts[6])));
    return true;
}

}  // namespace

bool VqInitDateBuiltins(VqScriptVM& vm) {
    VqObject* proto = vm.NewObject(nullptr);
    VqFunction* date = proto ? vm.NewNative(DateConstruct) : nullptr;
    if (!date) return false;
    bool ok = vm.DefineValue(date, "prototype", VqValue::Object(proto), kPropDontEnum | kPropDontDelete) &&
              vm.DefineValue(proto, "constructor", VqValue::Object(date), kPropBuiltin) &&
              vm.DefineNative(date, "UTC", DateUtc, 0, kPropBuiltin) &&
              vm.DefineValue(vm.Global(), "Date", VqValue::Object(date)) &&
              vm.DefineNative(proto, "getTime", GetTime, 0, kPropBuiltin) &&
              vm.DefineNative(proto, "valueOf", GetTime, 0, kPropBuiltin) &&
              vm.DefineNative(proto, "setTime", SetTime, 0, kPropBuiltin) &&
              vm.DefineNative(proto, "toString", DateToString, 0, kPropBuiltin) &&
              vm.DefineNative(proto, "getTimezoneOffset", TimezoneOffset, 0, kPropBuiltin);
    struct {
        const char* name;
        int32_t field;
    } const fields[] = {
        {"FullYear", kYear},   {"Month", kMonth},     {"Date", kDate},       {"Hours", kHours},
        {"Minutes", kMinutes}, {"Seconds", kSeconds}, {"Milliseconds", kMs},
    };
    // Defines four methods per field, such as getMonth, setMonth, getUTCMonth and setUTCMonth.
    // Once one definition fails, ok stays false and the rest are skipped.
    for (const auto& f : fields) {
        char name[32];
        for (int32_t utc = 0; utc <= 1 && ok; ++utc) {
            std::snprintf(name, sizeof name, "get%s%s", utc ? "UTC" : "", f.name);
            ok = vm.DefineNative(proto, name, Getter, f.field | (utc ? kUtc : 0), kPropBuiltin);
            std::snprintf(name, sizeof name, "set%s%s", utc ? "UTC" : "", f.name);
            ok = ok && vm.DefineNative(proto, name, Setter, f.field | (utc ? kUtc : 0), kPropBuiltin);
        }
    }
    // The weekday gets getters only, since it is derived from the date.
    return ok && vm.DefineNative(proto, "getDay", Getter, kDay, kPropBuiltin) &&
           vm.DefineNative(proto, "getUTCDay", Getter, kDay | kUtc, kPropBuiltin) &&
           vm.DefineNative(proto, "getYear", Getter, kShortYear, kPropBuiltin) &&
           vm.DefineNative(proto, "setYear", Setter, kShortYear, kPropBuiltin) &&
           vm.DefineNative(proto, "getUTCYear", Getter, kShortYear | kUtc, kPropBuiltin);
}
