#pragma once
// The smoothed lost-field rate of the status bar, in units of 1/10000.

namespace viewer {

// One second's update: with fields counted, the rate of this second
// (lost * 10000 / fields) enters the average with weight 1/5; a second
// without fields leaves the average as it was. Signed integer arithmetic,
// truncating toward zero.
int NextLostRateAverage(int average, int fields, int lost);

// "%d.%04d" of the average: 12345 reads "1.2345", 7 reads "0.0007".
// buffer holds at least 32 characters.
void FormatLostRate(char* buffer, int average);

}  // namespace viewer
