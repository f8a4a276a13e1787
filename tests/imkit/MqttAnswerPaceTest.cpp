// When the broker can have read what was written, at the slowest link kept
// (1,000 B/s: a byte a millisecond): from the later of the write and the
// broker's last answer, the bytes one after another.
#include "imkit/mqtt/AnswerPace.h"

#include <gtest/gtest.h>

TEST(MqttAnswerPaceTest, BytesAheadAreGivenTheirTimeAtTheSlowestRate)
{
    mqtt::AnswerPace pace(1000);
    pace.written(100, 0); // a CONNECT
    pace.answered(100, 50);
    EXPECT_EQ(pace.readBy(100), 50) << "answered: nothing ahead";

    // A voice of 150 kB taken at once by a relay at 1 s, a PINGREQ behind
    // it at 21 s: the PINGREQ can be with the broker at 151 s, not before.
    pace.written(150'100, 1000);
    pace.written(150'102, 21'000);
    EXPECT_EQ(pace.readBy(150'100), 151'000);
    EXPECT_EQ(pace.readBy(150'102), 151'002);
    EXPECT_EQ(pace.readBy(50'100), 51'000) << "the first 50 kB of it";

    // The voice's acknowledgement at 40 s: the PINGREQ's two bytes are all
    // that is left, from then on.
    pace.answered(150'100, 40'000);
    EXPECT_EQ(pace.readBy(150'102), 40'002);
    EXPECT_EQ(pace.answeredUpTo(), 150'100u);

    // A text written long after the broker's last answer runs from its write.
    pace.written(150'202, 100'000);
    EXPECT_EQ(pace.readBy(150'202), 100'100);

    // A new connection counts from nothing.
    pace.reset();
    EXPECT_EQ(pace.answeredUpTo(), 0u);
    pace.written(10, 5);
    EXPECT_EQ(pace.readBy(10), 15);
}
