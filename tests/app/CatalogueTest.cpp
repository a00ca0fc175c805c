/*
 * Checks that DriveCatalogue keeps insertion order and keys of the form KeyOf(n) = "nD", refuses a
 * duplicate key, answers positions 1..Count, and returns null for position 0, positions past the
 * end, or an unknown key.
 */
#include <gtest/gtest.h>

#include "app/DriveCatalogue.h"

namespace df {
namespace {

TEST(DriveCatalogue, KeepsInsertionOrderAndRefusesDuplicateKeys) {
  DriveCatalogue cat;
  auto a = std::make_shared<clsDiskFacts>();
  auto b = std::make_shared<clsDiskFacts>();
  auto c = std::make_shared<clsDiskFacts>();
  EXPECT_TRUE(cat.Add(a, DriveCatalogue::KeyOf(5)));
  EXPECT_TRUE(cat.Add(b, DriveCatalogue::KeyOf(0)));
  EXPECT_FALSE(cat.Add(c, "5D"));
  EXPECT_EQ(cat.Count(), 2);
  EXPECT_EQ(cat.ByPosition(1), a);
  EXPECT_EQ(cat.ByPosition(2), b);
  EXPECT_EQ(cat.ByPosition(3), nullptr);
  EXPECT_EQ(cat.ByPosition(0), nullptr);
  EXPECT_EQ(cat.ByKey("0D"), b);
  EXPECT_EQ(cat.ByKey("0"), nullptr);
}

}  // namespace
}  // namespace df
