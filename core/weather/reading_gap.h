// A gap in the logged minutes, as every rule that allows one counts it: the
// clock's minutes that lack a reading between two that have one.
#ifndef SORAMI_WEATHER_READING_GAP_H
#define SORAMI_WEATHER_READING_GAP_H

namespace weather {

// Of the readings at seconds `from` and `to`, from before to: the minutes
// strictly between their minutes. Readings of consecutive minutes have none
// missing, whatever their seconds.
long long minutes_missing(long long from, long long to);

} // namespace weather

#endif
