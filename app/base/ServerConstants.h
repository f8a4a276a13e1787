#pragma once

#include <QString>

// Fixed values of the requests.
inline constexpr char kTerminalPath[] = "classSpace/module/terminal/terminal";
inline constexpr char kOAuthTokenPath[] = "/oauth/token";
inline constexpr char kCommunityOAuthClientSecret[] = "6B3F0D7A2C9E4815F0A7D3B6C2E91F58";
inline constexpr char kCommunityOAuthClientId[] = "5082736419046";
inline constexpr char kOAuthGrantType[] = "password";
inline constexpr char kFixedOrigin[] = "J78H47Z9.2.9";
// The application's identifier in the application store.
inline constexpr char kStoreAppId[] = "1013275468";
// The content server's page with the code to scan for the download.
inline constexpr char kDownloadPagePath[] = "/download/app.html";

// The base addresses of the service's servers: "http://host:port", no path,
// no closing slash. They are configuration, read at first use (and again at
// the first use after the home moved):
//   1. the environment variables VARI_ZIDU_TERMINAL_URL, VARI_ZIDU_CHAT_URL,
//      VARI_ZIDU_COMMUNITY_URL, VARI_ZIDU_CONTENT_URL, VARI_ZIDU_STORE_URL,
//      VARI_ZIDU_IM_HTTP_URL, VARI_ZIDU_BROKER_URL, VARI_ZIDU_PUSH_URL,
//      VARI_ZIDU_SPACE_URL, VARI_ZIDU_REWARDS_URL, VARI_ZIDU_POSITIONS_URL;
//   2. else the keys "terminal", "chat", "community", "content", "store",
//      "imhttp", "broker", "push", "space", "rewards", "positions" of the property list
//      <Library>/ServerHosts.plist;
//   3. else the service's own addresses.
// A value that is not an http(s) address with a host is ignored (logged);
// the broker's and the push server's are "mqtt://host:port" (or "tcp://").
class ServerConstants {
public:
    static QString terminalBaseURL();        // terminal server, port 8082
    static QString chatBaseURL();            // IM HTTP server, port 9040
    static QString communityBaseURL();       // community server, port 8082
    static QString communitySignInBaseURL(); // the same text as communityBaseURL()
    static QString contentBaseURL();         // content server, default port
    static QString storeBaseURL();           // the application store's public lookup service
    static QString imHttpBaseURL();          // the messaging kit's HTTP server, port 80
    static QString spaceBaseURL();           // the space server's disk service, default port
    static QString positionsBaseURL();       // the handset positions server, port 9011

    // The messaging kit's HTTP server as the kit takes it: "host:port".
    static QString imHttpServerAddress();
    static QString brokerHost(); // the messaging broker
    static int brokerPort();     // 8443 unless its address names another
    // The push server ("mqtt://host:port"); empty when none is configured.
    static QString pushURL();

    // The store's lookup of this application's published version.
    static QString storeLookupURL();
    // The download page with the code to scan.
    static QString downloadPageURL();

    // The terminal command interface's full address (base + "/" + path).
    static QString terminalURL();
    // The terminal command interface as some reward commands write it out in
    // full (the terminal server, port 8082): its own entry, so a change of
    // the terminal entry does not move it.
    static QString rewardsTerminalURL();

    // Reads the configuration again (tests, and a stand-in of the service
    // started after the first request).
    static void reload();

    // The configuration file's path.
    static QString configurationPath();
};
