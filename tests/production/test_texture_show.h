// The fixture of the frame tests that draw with the test textures: a fresh
// show of 640 x 360 for each test, closed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "assets/exeres.h"
#include "production/production.h"
#include "tests/production/show_harness.h"

class TestTextureShow : public ::testing::Test {
protected:
    static constexpr int width = 640;
    static constexpr int height = 360;
    // The harness's show, fresh at every openShow.
    Production& production = harnessShow().production;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(openShow(width, height, &why)) << why;
        uploadTestTextures();
    }
    void TearDown() override {
        closeShow();
        registerExeresTable(nullptr);
    }
};
