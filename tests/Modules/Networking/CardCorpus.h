// Contact cards as real writers write them (address books, phones, mail clients, QR generators: vCard 2.1,
// 3.0 and 4.0, MECARD), each with the fields a visitor should find in the received card. Written after the
// forms the public test suites of vCard and barcode libraries exercise; the people and places are made up.
#pragma once

#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cardcorpus {

using CorpusCard = std::map<std::string, std::string>;

// One row of the corpus: a text as a scanner would deliver it and the fields to be read from it.
// Several rows guard the borders of a card. An agent's card nested in another gives nothing, not
// even its preferred phone; of two cards in a row the first alone counts; and a folded photo line
// that happens to read " N:not-a-name" belongs to the photo, not to the name. Properties without a
// field of their own, such as SOUND and BDAY in the first MECARD row, have no entry in the
// expected card.
struct CorpusCase {
    // Serves as the key by which corpusCard finds a row, so it has to stay unique and rewording it
    // breaks every lookup by the old words. It starts with the vCard version or with MECARD and
    // goes on to name the peculiarity the row is there for, which also makes it a useful label in
    // a failure message. The pointer refers to a string literal, so copying a row does not
    // endanger it.
    const char* writer;
    // Charsets matter only inside quoted-printable values, whose escapes are plain ASCII here: =FC
    // is ü under Windows-1252, while é takes =C3=A9 under UTF-8. An equals sign at the end of a
    // line is a soft break, so "Deutsch=" and "land" join to "Deutschland". In a folded line one
    // leading space or tab goes and the rest stays, so "Orchard" followed by "  Way" gives
    // "Orchard Way". A doubled backslash in the source is one backslash in the card: version 3.0
    // reads backslash and n as a line break, version 2.1 keeps both characters, as in the Windows
    // path.
    std::string text;
    // Keyed by field name, so the order in which a row lists its fields has no meaning and each
    // field holds one value. Units of ORG are joined with a comma and a space, and an empty last
    // unit is dropped. Parts of ADR are joined with single spaces, leading empty parts vanish, but
    // an empty one in the middle leaves its space: "Lagos;;101001" becomes "Lagos  101001" with
    // two. These double spaces are intended and must survive any tidying. Where N is missing or
    // empty, the formatted name FN stands in lastName and there is no firstName.
    CorpusCard card;
};

// Lines joined with CR LF, as most writers end them.
inline std::string crlf(std::initializer_list<const char*> lines) {
    // Grows by appending, so the lines keep the order of the list, and an empty list gives an
    // empty string.
    std::string text;
    // The literal is wrapped in std::string because two character pointers cannot be added. The
    // line end follows the last line too: the lines A and B give "A", CR LF, "B", CR LF, six bytes
    // in all. Nothing else is altered, so a literal that starts with a space arrives as a folded
    // continuation line.
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    // Rows that need other line ends do without this helper and spell out their text: those with
    // bare LF, and the MECARD ones, which are not built of lines.
    return text;
}

// The table is built on the first call and shared afterwards; since the function is inline, all
// sources that include the header use the same one. Take care with commas when editing a row:
// neighbouring literals without a comma between them are merged by the language. Some rows use
// this to wrap one long card line over two source lines, such as the address beginning "Gro=DFe
// Stra=DFe ", but a comma lost by mistake would silently join two card lines into one.
inline const std::vector<CorpusCase>& cardCorpus() {
    // Where a card has several numbers or e-mails, the rows fix which one counts. A preferred
    // entry beats an earlier one, and with numbered preferences the lowest wins: PREF=2 is taken
    // before PREF=50 and before an unmarked address. Without a preference the first entry is
    // taken, except that fax and pager numbers are passed over while another number exists; a fax
    // that stands alone is kept. A number given as a tel: address loses that prefix. Keep at least
    // one row for each of these rules when changing the table.
    static const std::vector<CorpusCase> cases = {
        // ---- vCard 2.1
        {"2.1 mail client, Windows-1252 quoted-printable, bare types",
         crlf({"BEGIN:VCARD", "VERSION:2.1",
               "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg",
               "FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:J=F6rg M=FCller",
               "ORG:Nordwind GmbH;Vertrieb", "TITLE:Leiter Vertrieb", "TEL;WORK;FAX:+49 40 555 1299",
               "TEL;WORK;VOICE:+49 40 555 1200", "EMAIL;PREF;INTERNET:joerg.mueller@nordwind.example",
               "END:VCARD"}),
         {{"lastName", "Müller"},
          {"firstName", "Jörg"},
          {"company", "Nordwind GmbH, Vertrieb"},
          {"position", "Leiter Vertrieb"},
          {"phoneNumber", "+49 40 555 1200"},
          {"email", "joerg.mueller@nordwind.example"}}},
        {"2.1 quoted-printable with soft line breaks and Latin-1",
         crlf({"BEGIN:VCARD", "VERSION:2.1",
               "N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Schneider;Jan=F6", "TEL;HOME:030 555 7788",
               "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Gro=DFe Stra=DFe "
               "5;Berlin;;10115;Deutsch=",
               "land", "NOTE;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0Azweite =", "Zeile", "END:VCARD"}),
         {{"lastName", "Schneider"},
          {"firstName", "Janö"},
          {"phoneNumber", "030 555 7788"},
          {"address", "Große Straße 5 Berlin  10115 Deutschland"},
          {"note", "Erste Zeile\r\nzweite Zeile"}}},
        {"2.1 every character of a value encoded",
         crlf({"BEGIN:VCARD", "VERSION:2.1", "N:Hale;Maud",
               "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;=38=38=20=4C=69=6E=64=65=6E=20=4C=61=6E=65;Bath;;BA1 "
               "1AA;UK",
               "END:VCARD"}),
         {{"lastName", "Hale"}, {"firstName", "Maud"}, {"address", "88 Linden Lane Bath  BA1 1AA UK"}}},
        {"2.1 phone export, UTF-8 quoted-printable, preferred mobile",
         crlf({"BEGIN:VCARD", "VERSION:2.1",
               "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Dupr=C3=A9;Ren=C3=A9e;;;",
               "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ren=C3=A9e Dupr=C3=A9",
               "TEL;HOME:+33 1 55 44 33 22", "TEL;CELL;PREF:+33 6 55 44 33 22",
               "EMAIL;HOME:renee@maison.example", "END:VCARD"}),
         {{"lastName", "Dupré"},
          {"firstName", "Renée"},
          {"phoneNumber", "+33 6 55 44 33 22"},
          {"email", "renee@maison.example"}}},
        {"2.1 Shift_JIS quoted-printable",
         crlf({"BEGIN:VCARD", "VERSION:2.1",
               "N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;=91=BE=98=59",
               "TEL;CELL:090-5555-0123", "END:VCARD"}),
         {{"lastName", "山田"}, {"firstName", "太郎"}, {"phoneNumber", "090-5555-0123"}}},
        {"2.1 a second e-mail marked preferred",
         crlf({"BEGIN:VCARD", "VERSION:2.1", "N:Adeyemi;Tunde", "EMAIL;INTERNET:tunde@home.example",
               "EMAIL;INTERNET;PREF:t.adeyemi@works.example", "END:VCARD"}),
         {{"lastName", "Adeyemi"}, {"firstName", "Tunde"}, {"email", "t.adeyemi@works.example"}}},
        {"2.1 with an agent's card inside",
         crlf({"BEGIN:VCARD", "VERSION:2.1", "N:Vance;Olive", "TEL;WORK:+44 20 5555 0100",
               "AGENT:", "BEGIN:VCARD", "VERSION:2.1", "N:Friday;Gal", "TEL;WORK;PREF:+44 20 5555 0199",
               "EMAIL;INTERNET:gal@agency.example", "END:VCARD", "EMAIL;INTERNET:olive@vance.example",
               "END:VCARD"}),
         {{"lastName", "Vance"},
          {"firstName", "Olive"},
          {"phoneNumber", "+44 20 5555 0100"},
          {"email", "olive@vance.example"}}},
        {"2.1 backslashes that are no escapes",
         crlf({"BEGIN:VCARD", "VERSION:2.1", "N:Quist;Ola", "NOTE:Files in C:\\new\\temp", "END:VCARD"}),
         {{"lastName", "Quist"}, {"firstName", "Ola"}, {"note", "Files in C:\\new\\temp"}}},
        // ---- vCard 3.0
        {"3.0 folded lines cut inside an e-mail, a number and an address",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Appleseed;John;;;", "FN:John Appleseed",
               "EMAIL;TYPE=INTERNET:john.", " appleseed@orchard.example", "TEL;TYPE=CELL:+1 415 555 01",
               " 99", "URL:https://orchard.example/people/", " john-appleseed",
               "ADR;TYPE=WORK:;;1 Infinite Orchard", "  Way;Cupertino;CA;95014;USA", "END:VCARD"}),
         {{"lastName", "Appleseed"},
          {"firstName", "John"},
          {"email", "john.appleseed@orchard.example"},
          {"phoneNumber", "+1 415 555 0199"},
          {"website", "https://orchard.example/people/john-appleseed"},
          {"address", "1 Infinite Orchard Way Cupertino CA 95014 USA"}}},
        {"3.0 folded with a tab, LF line ends",
         "BEGIN:VCARD\nVERSION:3.0\nN:Ivanova;Katya;;;\nNOTE:Interested in the\n\t spring "
         "catalogue\nEND:VCARD\n",
         {{"lastName", "Ivanova"}, {"firstName", "Katya"}, {"note", "Interested in the spring catalogue"}}},
        {"3.0 phone address book, grouped properties",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Fruit Inc.//Phone OS 17.0//EN", "N:Okafor;Chidi;;;",
               "FN:Chidi Okafor", "ORG:Lagos Light Works;", "item1.TEL;type=pref:+234 1 555 0101",
               "item1.X-ABLabel:_$!<Mobile>!$_",
               "item2.EMAIL;type=INTERNET;type=pref:chidi@lightworks.example",
               "item3.ADR;type=WORK;type=pref:;;14 Marina Road;Lagos;;101001;Nigeria", "item3.X-ABADR:ng",
               "item4.URL;type=pref:https://lightworks.example", "item4.X-ABLabel:_$!<HomePage>!$_",
               "END:VCARD"}),
         {{"lastName", "Okafor"},
          {"firstName", "Chidi"},
          {"company", "Lagos Light Works"},
          {"phoneNumber", "+234 1 555 0101"},
          {"email", "chidi@lightworks.example"},
          {"address", "14 Marina Road Lagos  101001 Nigeria"},
          {"website", "https://lightworks.example"}}},
        {"3.0 web address book export",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "FN:Priya Raman", "N:Raman;Priya;;;",
               "EMAIL;TYPE=INTERNET;TYPE=HOME:priya.r@mail.example",
               "EMAIL;TYPE=INTERNET;TYPE=WORK:priya@saffron.example", "TEL;TYPE=CELL:+91 98 5555 0001",
               "TEL;TYPE=WORK:+91 22 5555 0002", "ADR;TYPE=WORK:;;Nariman Point;Mumbai;MH;400021;India",
               "ORG:Saffron Textiles", "TITLE:Buyer", "CATEGORIES:myContacts", "END:VCARD"}),
         {{"lastName", "Raman"},
          {"firstName", "Priya"},
          {"email", "priya.r@mail.example"},
          {"phoneNumber", "+91 98 5555 0001"},
          {"address", "Nariman Point Mumbai MH 400021 India"},
          {"company", "Saffron Textiles"},
          {"position", "Buyer"}}},
        {"3.0 several phones without preference: the first",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Lind;Erik;;;", "TEL;TYPE=HOME:+46 8 555 10",
               "TEL;TYPE=WORK:+46 8 555 20", "TEL;TYPE=FAX:+46 8 555 30", "END:VCARD"}),
         {{"lastName", "Lind"}, {"firstName", "Erik"}, {"phoneNumber", "+46 8 555 10"}}},
        {"3.0 a fax and a pager before the number to call",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Moreau;Lucie;;;", "TEL;TYPE=WORK,FAX:+33 4 55 00 00 09",
               "TEL;TYPE=PAGER:+33 4 55 00 00 08", "TEL;TYPE=WORK,VOICE:+33 4 55 00 00 01", "END:VCARD"}),
         {{"lastName", "Moreau"}, {"firstName", "Lucie"}, {"phoneNumber", "+33 4 55 00 00 01"}}},
        {"3.0 a fax alone is kept",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Brandt;Otto;;;", "TEL;TYPE=FAX:+49 89 555 77", "END:VCARD"}),
         {{"lastName", "Brandt"}, {"firstName", "Otto"}, {"phoneNumber", "+49 89 555 77"}}},
        {"3.0 preferred e-mail in a type list",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Costa;Ines;;;", "EMAIL;TYPE=INTERNET,HOME:ines@casa.example",
               "EMAIL;TYPE=INTERNET,WORK,PREF:ines.costa@azulejo.example", "END:VCARD"}),
         {{"lastName", "Costa"}, {"firstName", "Ines"}, {"email", "ines.costa@azulejo.example"}}},
        {"3.0 organisation of several units",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Falk;Jonas;;;", "ORG:Harbour Labs;Research;Optics",
               "END:VCARD"}),
         {{"lastName", "Falk"}, {"firstName", "Jonas"}, {"company", "Harbour Labs, Research, Optics"}}},
        {"3.0 escaped commas, semicolons and line breaks",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:O'Brien;Siobhan;;;", "ORG:Smith\\; Sons;Sales",
               "NOTE:Met at booth 4\\, hall B\\; call back\\nnext week", "END:VCARD"}),
         {{"lastName", "O'Brien"},
          {"firstName", "Siobhan"},
          {"company", "Smith; Sons, Sales"},
          {"note", "Met at booth 4, hall B; call back\nnext week"}}},
        {"3.0 a photo folded over many lines before the name",
         crlf({"BEGIN:VCARD", "VERSION:3.0",
               "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP////",
               " //////////////////////////////////////////////////////////////////////////",
               " /////////////////////////////////////////2wBDAf//////////////////////////",
               " N:not-a-name;not;;;", "N:Tanaka;Yui;;;", "TEL;TYPE=CELL:080-5555-4321", "END:VCARD"}),
         {{"lastName", "Tanaka"}, {"firstName", "Yui"}, {"phoneNumber", "080-5555-4321"}}},
        {"3.0 names and parameters in lower case",
         "begin:vcard\nversion:3.0\nn:Nakamura;Ren;;;\ntel;type=work:+81 3 5555 "
         "9000\nemail:ren@kumo.example\n"
         "end:vcard\n",
         {{"lastName", "Nakamura"},
          {"firstName", "Ren"},
          {"phoneNumber", "+81 3 5555 9000"},
          {"email", "ren@kumo.example"}}},
        {"3.0 several given names and titles",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:García Márquez;Gabriel,José;;Sr.;", "END:VCARD"}),
         {{"lastName", "García Márquez"}, {"firstName", "Gabriel José"}}},
        {"3.0 desktop mail client with its own parameters",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Kowalski;Anna;;;", "FN:Anna Kowalski",
               "EMAIL;TYPE=WORK;X-EVOLUTION-UI-SLOT=1:anna@wisla.example",
               "TEL;TYPE=\"CELL\":+48 22 555 0303", "ADR;TYPE=WORK:;;ul. Długa 7;Warszawa;;00-238;Polska",
               "LABEL;TYPE=WORK:ul. Długa 7\\n00-238 Warszawa\\nPolska", "END:VCARD"}),
         {{"lastName", "Kowalski"},
          {"firstName", "Anna"},
          {"email", "anna@wisla.example"},
          {"phoneNumber", "+48 22 555 0303"},
          {"address", "ul. Długa 7 Warszawa  00-238 Polska"}}},
        {"3.0 group card of its formatted name only",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "FN:Press Office", "X-ADDRESSBOOKSERVER-KIND:group",
               "END:VCARD"}),
         {{"lastName", "Press Office"}}},
        {"3.0 two cards in one code: the first",
         "BEGIN:VCARD\nVERSION:3.0\nN:First;Ada;;;\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nN:Second;Bo;;"
         ";\n"
         "TEL:2\nEMAIL:bo@x.example\nEND:VCARD\n",
         {{"lastName", "First"}, {"firstName", "Ada"}, {"phoneNumber", "1"}}},
        {"3.0 base64 text value",
         crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Weiss;Lena;;;",
               "NOTE;ENCODING=b:R3LDvMOfZSBhdXMgV2llbg==", "END:VCARD"}),
         {{"lastName", "Weiss"}, {"firstName", "Lena"}, {"note", "Grüße aus Wien"}}},
        // ---- vCard 4.0
        {"4.0 numbers as tel: addresses, PREF=1",
         crlf({"BEGIN:VCARD", "VERSION:4.0", "FN:Sofía Ramírez", "N:Ramírez;Sofía;;;",
               "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+34-91-555-0142",
               "TEL;VALUE=uri;PREF=1;TYPE=\"cell\":tel:+34-600-555-017",
               "EMAIL;TYPE=work:sofia@ribera.example", "EMAIL;PREF=1:sofia.ramirez@correo.example",
               "ORG:Ribera Foods;Export", "TITLE:Export Manager", "END:VCARD"}),
         {{"lastName", "Ramírez"},
          {"firstName", "Sofía"},
          {"phoneNumber", "+34-600-555-017"},
          {"email", "sofia.ramirez@correo.example"},
          {"company", "Ribera Foods, Export"},
          {"position", "Export Manager"}}},
        {"4.0 lower PREF wins",
         crlf({"BEGIN:VCARD", "VERSION:4.0", "FN:Liam Byrne", "EMAIL;PREF=50:liam@old.example",
               "EMAIL;PREF=2:liam@new.example", "EMAIL:liam@other.example", "END:VCARD"}),
         {{"lastName", "Liam Byrne"}, {"email", "liam@new.example"}}},
        {"4.0 formatted name without N",
         crlf(
             {"BEGIN:VCARD", "VERSION:4.0", "FN:Dr. Amara Nwosu", "EMAIL:amara@clinic.example", "END:VCARD"}),
         {{"lastName", "Dr. Amara Nwosu"}, {"email", "amara@clinic.example"}}},
        {"4.0 group card",
         crlf({"BEGIN:VCARD", "VERSION:4.0", "KIND:group", "FN:Stand B12 Crew",
               "MEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af", "MEMBER:mailto:crew@b12.example",
               "END:VCARD"}),
         {{"lastName", "Stand B12 Crew"}}},
        {"4.0 an empty N gives way to FN",
         crlf({"BEGIN:VCARD", "VERSION:4.0", "N:;;;;", "FN:Studio Nord", "ORG:Studio Nord AB", "END:VCARD"}),
         {{"lastName", "Studio Nord"}, {"company", "Studio Nord AB"}}},
        {"4.0 quoted parameters holding colons and semicolons",
         crlf({"BEGIN:VCARD", "VERSION:4.0", "FN:Jana Horak", "N:Horak;Jana;;;",
               "ADR;TYPE=work;LABEL=\"Hafenstr. 1\\n20457 Hamburg\";GEO=\"geo:53.54,9.98;u=10\":;;Hafenstr. "
               "1;Hamburg;;20457;Germany",
               "TEL;TYPE=cell;VALUE=text:+49 170 5555 123", "END:VCARD"}),
         {{"lastName", "Horak"},
          {"firstName", "Jana"},
          {"address", "Hafenstr. 1 Hamburg  20457 Germany"},
          {"phoneNumber", "+49 170 5555 123"}}},
        // ---- MECARD
        {"MECARD from a QR generator, every field",
         "MECARD:N:Sato,Hanako;SOUND:sato,hanako;TEL:03-5555-0101;EMAIL:hanako@tokyo.example;NOTE:Booth 3F;"
         "BDAY:19850214;ADR:1-2-3 Shibuya, Tokyo;URL:http://tokyo.example;ORG:Kaze Robotics;;",
         {{"lastName", "Sato"},
          {"firstName", "Hanako"},
          {"phoneNumber", "03-5555-0101"},
          {"email", "hanako@tokyo.example"},
          {"note", "Booth 3F"},
          {"address", "1-2-3 Shibuya, Tokyo"},
          {"website", "http://tokyo.example"},
          {"company", "Kaze Robotics"}}},
        {"MECARD with escapes",
         "MECARD:N:Lee,Min;NOTE:Meet at 10\\:30\\, hall 2\\; bring cards;URL:https\\://lee.example/a\\;b;;",
         {{"lastName", "Lee"},
          {"firstName", "Min"},
          {"note", "Meet at 10:30, hall 2; bring cards"},
          {"website", "https://lee.example/a;b"}}},
        {"MECARD of several numbers: the first",
         "MECARD:N:Haddad,Rania;TEL:+961 1 555 100;TEL:+961 3 555 200;EMAIL:rania@cedar.example;;",
         {{"lastName", "Haddad"},
          {"firstName", "Rania"},
          {"phoneNumber", "+961 1 555 100"},
          {"email", "rania@cedar.example"}}},
        {"MECARD with a name of one piece, keys in lower case, a line between fields",
         "mecard:n:Kim Min-jun;\ntel:+82 2 555 0199;\norg:Hangang Tech;;",
         {{"lastName", "Kim Min-jun"}, {"phoneNumber", "+82 2 555 0199"}, {"company", "Hangang Tech"}}},
    };
    // Returned by reference to const: callers cannot change the rows for one another, and
    // references to single rows stay valid between calls because the vector never grows after it
    // is built.
    return cases;
}

// The card the corpus holds for that writer.
inline const CorpusCase& corpusCard(const std::string& writer) {
    // Goes through the rows in order and returns the first match. The comparison is between
    // characters, not pointers, because one side is a std::string. The loop variable must remain a
    // reference: the function returns a reference to the row itself, and with a copy it would
    // point to an object that is gone when the function ends.
    for (const auto& c : cardCorpus())
        if (c.writer == writer)
            return c;
    // A reference cannot say "not found", so an unknown name ends in an exception. The name is
    // part of the message, so a misspelt or reworded one shows up at once: asking for "5.0 card"
    // reports "no card of 5.0 card". The match is exact, including case and punctuation.
    throw std::invalid_argument("no card of " + writer);
}

} // namespace cardcorpus
