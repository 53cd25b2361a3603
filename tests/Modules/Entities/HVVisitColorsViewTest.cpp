/*
 * Checks that a newly made colours view has its button, image and stripes, with the button
 * directly inside it and the stripes exactly over the image.
 */
#include "Modules/Entities/HVVisitColorsView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

#include <gtest/gtest.h>

TEST(HVVisitColorsViewTest, TheColoursViewHasItsParts) {
    auto made = HVVisitColorsView::make();
    HVVisitColorsView& colors = *made;
    ASSERT_TRUE(colors.visitButton());
    ASSERT_TRUE(colors.colorsImage());
    ASSERT_TRUE(colors.stripesView());
    EXPECT_EQ(colors.visitButton()->superview().get(), &colors);
    EXPECT_EQ(colors.stripesView()->frame(), colors.colorsImage()->frame());
}
