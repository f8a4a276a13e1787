#pragma once

#include "tests/support/AppTest.h"
#include "tests/support/MqttTestBroker.h"

#include <gtest/gtest.h>

// A test with a real mosquitto of its own, started on a free loopback port
// (skipped where the Debian package is not installed).
class MosquittoFixture : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (testsupport::MosquittoProcess::executable().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed (Debian package mosquitto)";
        QString error;
        ASSERT_TRUE(mosquitto.start(&error)) << error.toStdString();
    }

    testsupport::MosquittoProcess mosquitto;
};
