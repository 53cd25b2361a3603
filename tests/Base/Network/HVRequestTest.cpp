/*
 * Builds requests through the factories or by hand, then checks them in one of two ways. Some are
 * sent to the fixture's server and compared with what it recorded; others are finalised, or just
 * read back, without any traffic. Values assigned with [] are filed under the query or the form
 * according to the HTTP method at that moment, and finalizeRequest then turns them into the URL or
 * the body, so the method has to be set before the values. The last test covers the text function
 * that masks secret values and shortens long text.
 */
#include "NetworkTestSupport.h"

#include <map>

namespace {

// Holds the separators of a form or query (& = ? # + %), a space, quotes, and a two-byte and a
// three-byte UTF-8 character. Sent raw, the & would split the pair, a + could be read back as a
// space, and %g is no valid escape.
const std::string kAwkward = "a&b=c/d:e f%g+h?\xC3\xA9\xE2\x82\xAC\"<#>";

} // namespace

TEST_F(NetworkTest, Version3PostCarriesTheCommonParametersAndKey) {
    HVRequest request =
        HVRequest::postRequest("data/event", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    request[kAwkward] = kAwkward; // a key and value that must survive escaping
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = send(request, delegate);
    // The result is read without a further wait, so send has to return after the connection has
    // ended. The whole list is compared: a second recorded callback would fail as well.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"finish"});
    EXPECT_EQ(connection->data(), R"({"event":{"version":3,"data":{"id":42,"name":"Harbour Fair"}}})");
    EXPECT_EQ(connection->statusCode(), 200);

    auto recorded = server->requests();
    // Asserted rather than expected, because the lines below index recorded[0].
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/data/event");
    EXPECT_EQ(recorded[0].header("Api-Key"), config->apiKey3());
    EXPECT_EQ(recorded[0].header("Accept"), "application/json");
    EXPECT_EQ(recorded[0].header("Accept-Encoding"), "deflate, gzip");
    std::map<std::string, std::string> expected = {
        {"idPhone", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
        {"model", "Test Board"},
        {"lang", "fr"},
        {"country", "BE"},
        {"OSVersion", "12"},
        {"screen", "320x480"},
        {"appVersion", "2.5"},
        {"OS", "ios"},
        {"timezone", "Europe/Paris"},
        {"idEvent", "42"},
        {kAwkward, kAwkward},
    };
    // Compares the complete map, so a common parameter that is added, lost or renamed fails here,
    // not just a wrong value.
    EXPECT_EQ(recorded[0].formValues(), expected);
}

TEST_F(NetworkTest, Version4GetCarriesItsQueryAndKey) {
    runningEventId = 77; // the running event wins over the configured one
    HVRequest request =
        HVRequest::getRequest("v1.1/events/42/full", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
    request["since"] = kAwkward;
    // setPostValue files the value with the form whatever the method is. A GET is finalised from
    // its query values alone, so this one must show up neither in the body nor in the query.
    request.setPostValue("ignored by a GET", "form");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = send(request, delegate);
    EXPECT_EQ(connection->data(), R"({"version":9,"modules":{}})");

    auto recorded = server->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].path, "/v1.1/events/42/full");
    EXPECT_EQ(recorded[0].header("Api-Key"), config->apiKey4());
    EXPECT_TRUE(recorded[0].body.empty());
    auto query = recorded[0].queryValues();
    EXPECT_EQ(query["since"], kAwkward);
    EXPECT_EQ(query["eventId"], "77");
    EXPECT_EQ(query["brand"], "Apple");
    EXPECT_EQ(query["type"], "mobile");
    // idEvent is the name used up to version 3; sending it beside eventId would give the event
    // twice.
    EXPECT_EQ(query.count("idEvent"), 0u);
    EXPECT_EQ(query.count("form"), 0u);
}

TEST_F(NetworkTest, VersionsChooseServerPathKeyAndParameters) {
    struct Case {
        unsigned version;
        std::string url;
        const char* eventKey;
        bool brand;
    };
    // The switch lies between 3 and 4: versions 0 and 3 go below /api with idEvent and the first
    // key, versions 4 and 5 go straight below the base address with eventId, a brand and the
    // second key.
    for (const auto& c : {Case{0, server->baseURL() + "/api/p", "idEvent", false},
                          Case{3, server->baseURL() + "/api/p", "idEvent", false},
                          Case{4, server->baseURL() + "/p", "eventId", true},
                          Case{5, server->baseURL() + "/p", "eventId", true}}) {
        HVRequest request =
            HVRequest::getRequest("p", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, c.version);
        // The request is not finalised yet, so the address has no query although getValues already
        // holds the event id.
        EXPECT_EQ(request.URL(), c.url) << c.version;
        EXPECT_EQ(request.HTTPMethod(), "GET");
        EXPECT_EQ(request.timeoutInterval(), 60);
        // Asked for in lower case, while other tests write Api-Key: header names do not depend on
        // case.
        EXPECT_EQ(request.valueForHTTPHeaderField("api-key"),
                  c.version <= 3 ? config->apiKey3() : config->apiKey4());
        EXPECT_EQ(request.getValues().count(c.eventKey), 1u) << c.version;
        EXPECT_EQ(request.getValues().count("brand"), c.brand ? 1u : 0u) << c.version;
    }
    // Another server replaces the base address only. Its own path (/base) is kept, and version 3
    // still adds /api behind it.
    HVRequest onServer = HVRequest::postRequestOnServer(
        "https://other.example/base", "data/events", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    EXPECT_EQ(onServer.URL(), "https://other.example/base/api/data/events");
    EXPECT_EQ(onServer.HTTPMethod(), "POST");
    EXPECT_EQ(HVRequest::webRequest("page", HVRequestCachePolicy::ReloadIgnoringLocalCacheData).URL(),
              server->baseURL() + "/webview/page");

    // A request made from a full address gets no key and no common parameters; a test that sends
    // one to the server adds the key itself.
    HVRequest plain = HVRequest::requestWithURL("http://files.example/a.png");
    EXPECT_TRUE(plain.allHTTPHeaderFields().empty());
    EXPECT_TRUE(plain.getValues().empty());
    EXPECT_EQ(plain.cachePolicy(), HVRequestCachePolicy::ReturnCacheDataElseLoad);
}

TEST_F(NetworkTest, WithoutAnyEventIdNoEventParameterIsSent) {
    fnd::Value bare = info(server->baseURL());
    fnd::Value sarvik = bare["Sarvik"];
    sarvik.remove("eventId");
    bare.set("Sarvik", sarvik);
    // The factories fill in the common parameters while building the request, so the configuration
    // without an event id must be in place before the loop. No running event is set here either,
    // which leaves no source for the id.
    config = std::make_shared<HVAppConfig>(bare);
    for (unsigned version : {3u, 4u}) {
        HVRequest request =
            HVRequest::postRequest("x", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, version);
        EXPECT_EQ(request.postValues().count("idEvent"), 0u);
        EXPECT_EQ(request.postValues().count("eventId"), 0u);
    }
}

TEST_F(NetworkTest, ValuesAreFiledByMethodAndFinalisedOnce) {
    HVRequest get = HVRequest::requestWithURL("http://h.example/p?x=1");
    get.finalizeRequest();
    EXPECT_EQ(get.URL(), "http://h.example/p?x=1");

    // The address already has a query, so the values are joined with & instead of a second
    // question mark: x=1 becomes x=1&n=12&r=1.5.
    HVRequest withQuery = HVRequest::requestWithURL("http://h.example/p?x=1");
    withQuery["n"] = 12;
    withQuery[std::string_view("skip")] = fnd::Value(); // null: ignored
    withQuery["r"] = 1.5;
    withQuery.finalizeRequest();
    // Finalising again must change nothing, or n and r would be appended twice. The copy below
    // carries that state along, so finalising it adds nothing either.
    withQuery.finalizeRequest();
    EXPECT_EQ(withQuery.URL(), "http://h.example/p?x=1&n=12&r=1.5");
    HVRequest copied = withQuery.copy();
    EXPECT_EQ(copied.URL(), withQuery.URL());
    copied.finalizeRequest();
    EXPECT_EQ(copied.URL(), withQuery.URL());

    HVRequest emptyPost = HVRequest::requestWithURL("http://h.example/p");
    emptyPost.setHTTPMethod("POST");
    emptyPost.finalizeRequest();
    // No values means no body at all, which differs from an empty one.
    EXPECT_FALSE(emptyPost.HTTPBody());

    HVRequest head = HVRequest::requestWithURL("http://h.example/p");
    head.setHTTPMethod("HEAD");
    // HEAD takes neither query nor form values through [], so the assignment is dropped without an
    // error.
    head["dropped"] = "v";
    EXPECT_TRUE(head.getValues().empty());
    EXPECT_TRUE(head.postValues().empty());

    HVRequest form = HVRequest::requestWithURL("http://h.example/p");
    form.setHTTPMethod("PUT");
    form["a b"] = "c&d";
    form["a b"] = "e=f"; // a key holds one value
    form.finalizeRequest();
    // A space is written as %20, not as +, and the = inside the value as %3D, so the single bare =
    // still separates key from value.
    EXPECT_EQ(form.HTTPBody(), "a%20b=e%3Df");
    EXPECT_FALSE(form.valueForHTTPHeaderField("Content-Type"));
}

TEST_F(NetworkTest, MultipartBodyLayoutArrivesByteForByte) {
    // A fixed boundary lets the body be written out byte for byte. The generator is static, so it
    // also serves the forced request further down.
    HVRequest::setBoundaryGenerator([] { return std::string("Boundary-TEST"); });
    HVRequest request = HVRequest::requestWithURL(server->baseURL() + "/api/send/photo");
    request.setHTTPMethod("POST");
    request["caption"] = "Hall 3 & 4";
    // The length is given because the data contains a zero byte: built from the literal alone, the
    // string would end after 4 of its 7 bytes.
    request.setPostData(std::string("\x89PNG\0\r\n", 7), "photo.png");
    request.setValue(config->apiKey3(), "Api-Key");
    // Form values stay percent-escaped inside their part ("Hall 3 & 4" becomes
    // Hall%203%20%26%204), while file data goes in unchanged. The file part carries a filename but
    // no name.
    const std::string expected = std::string("--Boundary-TEST\r\n"
                                             "Content-Disposition: form-data; name=\"caption\"\r\n"
                                             "\r\n"
                                             "Hall%203%20%26%204\r\n"
                                             "--Boundary-TEST\r\n"
                                             "Content-Disposition: form-data; filename=\"photo.png\"\r\n"
                                             "Content-Type: application/octet-stream\r\n"
                                             "Content-Transfer-Encoding: binary\r\n"
                                             "\r\n") +
                                 std::string("\x89PNG\0\r\n", 7) + "\r\n--Boundary-TEST--\r\n\r\n";
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = send(request, delegate);
    EXPECT_EQ(connection->request().HTTPBody(), expected);
    EXPECT_EQ(connection->request().valueForHTTPHeaderField("Content-Length"),
              std::to_string(expected.size()));
    auto recorded = server->requests("/api/send/photo");
    ASSERT_EQ(recorded.size(), 1u) << connection->statusCode() << connection->data();
    EXPECT_EQ(recorded[0].body, expected);
    EXPECT_EQ(recorded[0].header("Content-Type"), "multipart/form-data; boundary=\"Boundary-TEST\"");
    EXPECT_EQ(recorded[0].header("Content-Length"), std::to_string(expected.size()));

    // Forced multipart without any part is just the closing line; the pieces refuse missing arguments.
    HVRequest forced = HVRequest::requestWithURL("http://h.example/p");
    forced.setHTTPMethod("POST");
    // Without this flag a POST that has no values gets no body, as emptyPost shows above.
    forced.setMultipartPOST(true);
    forced.finalizeRequest();
    EXPECT_EQ(forced.HTTPBody(), "--Boundary-TEST--\r\n\r\n");
    EXPECT_FALSE(HVRequest::postDataForValue("v", std::nullopt, "B"));
    EXPECT_FALSE(HVRequest::postDataForData(std::nullopt, "k", "B"));
    EXPECT_FALSE(HVRequest::postDataEpilogueWithBoundary(std::nullopt));
    EXPECT_FALSE(forced.postDataWithBoundary(std::nullopt));
}

TEST(HVRedactedRequestText, HidesSecretsAndCapsLength) {
    // A masked value ends at the next & or at the #, so the fragment and the harmless parameters
    // stay readable.
    EXPECT_EQ(HVRedactedRequestText("https://h.example/a?user=bo&password=s3cret&token=abc#top"),
              "https://h.example/a?user=bo&password=<redacted>&token=<redacted>#top");
    // Keys are unescaped for the comparison (%77 is w, giving password) but printed as they were
    // written.
    EXPECT_EQ(HVRedactedRequestText("login=bo&pass%77ord=x&accessToken=y&Api-Key=z"),
              "login=bo&pass%77ord=<redacted>&accessToken=<redacted>&Api-Key=<redacted>");
    // In a multipart body the part's name decides: the text after its blank line is replaced, and
    // the login part keeps its value.
    EXPECT_EQ(
        HVRedactedRequestText("--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2\r\n"
                              "--B\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\nbo\r\n--B--\r\n"),
        "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n<redacted>\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\nbo\r\n--B--\r\n");
    EXPECT_EQ(HVRedactedRequestText("plain text, nothing secret"), "plain text, nothing secret");
    std::string longText(5000, 'x');
    std::string capped = HVRedactedRequestText(longText, 100);
    // The cap counts the text that is kept; the note with the full size comes on top, so the
    // result is longer than 100.
    EXPECT_EQ(capped, std::string(100, 'x') + "... (5000 bytes)");
    // Never cut inside a character.
    EXPECT_EQ(HVRedactedRequestText("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9... (4 bytes)");
    // Fields the caller marks secret, whatever their names, in a form and a multipart body.
    EXPECT_EQ(HVRedactedRequestText("driver=demo&PIN=1234&code%31=9", {"pin", "code1"}),
              "driver=demo&PIN=<redacted>&code%31=<redacted>");
    // The caller's names are matched against the part's name too, and the headers and closing
    // boundary remain.
    EXPECT_EQ(HVRedactedRequestText("--B\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\n1234\r\n--B--\r\n",
                                    {"pin"}),
              "--B\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\n<redacted>\r\n--B--\r\n");
}
