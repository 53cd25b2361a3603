// Every card of the corpus through the reader's own reading of a decoded text.
#include "tests/Modules/Networking/CardCorpus.h"
#include "Base/Model/MeCardText.h"
#include "Modules/Networking/BarcodeText.h"

#include <gtest/gtest.h>

namespace {

using cardcorpus::CorpusCard;

// What the reader makes of a decoded text: its kind by scheme, then the card's fields.
CorpusCard readAsTheReaderDoes(const std::string& text) {
    // The kind decides which reader gets the rest of the text. Any other kind leaves the fields
    // empty and records a failure without stopping, so the caller's comparison still runs and
    // names the card.
    const auto reading = barcodetext::read(text);
    std::vector<cardtext::Field> fields;
    if (reading.kind == barcodetext::Kind::MeCard)
        fields = cardtext::readMeCard(reading.rest);
    else if (reading.kind == barcodetext::Kind::VCard)
        fields = cardtext::readVCard(reading.rest);
    else
        ADD_FAILURE() << "not read as a card: " << text;
    CorpusCard card;
    for (const auto& field : fields) {
        // emplace keeps the first value and returns false for a key already there, so a repeated
        // attribute fails here instead of vanishing in the map.
        EXPECT_TRUE(card.emplace(field.attribute, field.value).second) << field.attribute << " given twice";
    }
    return card;
}

TEST(CardCorpusTest, EveryCardGivesTheFieldsAVisitorShouldSee) {
    // With an empty corpus the loop below would pass without checking a single card.
    ASSERT_GE(cardcorpus::cardCorpus().size(), 30u);
    for (const auto& c : cardcorpus::cardCorpus()) {
        SCOPED_TRACE(c.writer);
        EXPECT_EQ(readAsTheReaderDoes(c.text), c.card) << c.text;
    }
}

TEST(CardCorpusTest, CardsOfNothingButEmptyValuesHoldNothing) {
    for (const std::string text : {"VCARD\nVERSION:3.0\nN:;;;;\nEND:VCARD",
                                   "VCARD\nVERSION:4.0\nFN:\nEND:VCARD", "VCARD\nTEL: \nEMAIL:\nEND:VCARD"})
        EXPECT_FALSE(cardtext::holdsAnything(cardtext::readVCard(text))) << text;
    EXPECT_FALSE(cardtext::holdsAnything(cardtext::readMeCard("N:;TEL:;;")));
    // One filled name part is enough: the part before the comma is empty, the one after it is
    // "Bo".
    EXPECT_TRUE(cardtext::holdsAnything(cardtext::readMeCard("N:,Bo;;")));
}

} // namespace
