// Writes the seeds of the fuzz corpora: packets of every field type and of the look-up, in
// both encodings, zlib streams of them, delivery-list journals, the web server's requests,
// configuration and users files, the module's settings file and error pages. Usage:
// fuzz_seeds DIR
#include "data/InfoIBResources.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "screens/DeliveryJournal.h"
#include "screens/DeliveryList.h"
#include "server/Access.h"
#include "server/ErrorPage.h"
#include "support/PacketSamples.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    const auto write = [&](const char* target, const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(root / target);
        std::ofstream(root / target / name, std::ios::binary) << bytes;
    };
    const vek::DataPacket samples[] = {vek::test::everyTypePacket(), vek::test::lookupPacket(3),
                                       vek::test::lookupPacket(0)};
    int number = 0;
    for (const auto& packet : samples) {
        const std::string name = "seed" + std::to_string(++number);
        const std::string binary = vek::writeBinaryPacket(packet);
        const std::string xml = vek::writeXmlPacket(packet);
        write("fuzz_binary_packet", name, binary);
        write("fuzz_xml_packet", name, xml);
        write("fuzz_xml_packet", name + "-utf8", vek::writeXmlPacket(packet, true));
        write("fuzz_decompress_load", name + "-binary", vek::deflateZlib(binary));
        write("fuzz_decompress_load", name + "-xml", vek::deflateZlib(xml));
        write("fuzz_packet_tool", name + "-binary", binary);
        write("fuzz_packet_tool", name + "-xml", xml);
        write("fuzz_packet_tool", name + "-zlib", vek::deflateZlib(xml));
    }
    // Rows a change log drops after a kept one, and rows of nothing but NULLs.
    write("fuzz_packet_tool", "deleted-row",
          "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
          "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"9\"/></FIELDS><PARAMS/></METADATA>"
          "<ROWDATA><ROW RowState=\"4\" A=\"1\" B=\"um\"/><ROW RowState=\"2\" A=\"2\" "
          "B=\"dois\"/></ROWDATA></DATAPACKET>");
    write("fuzz_packet_tool", "empty-rows-binary",
          vek::test::emptyRowsPacket(4, vek::PacketEncoding::Binary));
    write("fuzz_packet_tool", "empty-rows-zlib",
          vek::deflateZlib(vek::test::emptyRowsPacket(1000, vek::PacketEncoding::Xml)));
    // Journals of the delivery list: empty, and with records of every value kind it holds.
    vek::TClientDataSet list("CS_Dados");
    vek::addDeliveryListFields(list);
    list.createDataSet();
    write("fuzz_journal", "empty", vek::DeliveryJournal::encode(list));
    for (int i = 0; i < 3; ++i) {
        list.append();
        list.field(0).setAsInteger(40 + i);
        list.field(1).setAsString("Jo\xE3o \x93"
                                  "Caf\xE9\x94");
        if (i != 1)
            list.field(3).setAsFloat(1500.5 * i);
        list.field(4).setAsString(i == 2 ? "" : "DN");
        list.field(5).setAsInteger(1001 + i);
        list.post();
    }
    write("fuzz_journal", "three", vek::DeliveryJournal::encode(list));
    // The three, then changes appended after them: an add, an edit, a delete, a clear.
    {
        std::string journal = vek::DeliveryJournal::encode(list);
        const std::vector<vek::FieldValue> values = {std::int64_t{50},  std::string("Ana"),
                                                     std::monostate{},  2.5,
                                                     std::string("CH"), std::int64_t{1004}};
        journal += vek::DeliveryJournal::encodeChange(vek::DeliveryJournal::kAdded, 1, &values);
        journal += vek::DeliveryJournal::encodeChange(vek::DeliveryJournal::kEdited, 0, &values);
        journal += vek::DeliveryJournal::encodeChange(vek::DeliveryJournal::kDeleted, 3);
        journal += vek::DeliveryJournal::encodeChange(vek::DeliveryJournal::kCleared, -1);
        write("fuzz_journal", "changes", journal);
    }

    // Form bodies as the module sends them, and fields apart at byte 0x01 for the round trip.
    const std::string statement =
        "z=false&db=vendas&u=ana&p=s%E9nha+1&q=select+*+from+CLIENTES+where+NOME+%3D+%27Jo%E3o%27";
    write("fuzz_form_body", "statement", statement);
    write("fuzz_form_body", "repeated", "db=a&db=b&u=&=x&&p=%2&q=%00");
    write("fuzz_form_body", "fields",
          std::string("db\x01vendas\x01u\x01"
                      "ana\x01q\x01select 1+1 = 2 & 3"));
    // Requests as the server reads them: a form post plain, chunked and with Expect, the health
    // check, and requests the gate refuses.
    const std::string post = "POST /vek/vekwebserver.exe/sql HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    write("fuzz_request_gate", "post",
          (post + "Content-Length: " + std::to_string(statement.size()) + "\r\n\r\n") + statement);
    write("fuzz_request_gate", "chunked",
          (post + "Transfer-Encoding: chunked\r\n\r\n9\r\nz=true&db\r\n4\r\n=a&u\r\n0\r\n\r\n"));
    write("fuzz_request_gate", "continue",
          (post + "Expect: 100-continue\r\nContent-Length: 7\r\n\r\n") + "u=a&p=b");
    write("fuzz_request_gate", "health", ("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    write("fuzz_request_gate", "origin",
          ("POST /vek/login HTTP/1.1\r\nOrigin: http://example.org\r\nContent-Length: 0\r\n\r\n"));
    write(
        "fuzz_request_gate", "json",
        ("POST /a/sql HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
    write("fuzz_request_gate", "large", (post + "Content-Length: 100000\r\n\r\n") + "q=");

    // The web server's configuration as shipped, and one that names databases of both kinds.
    {
        std::ifstream shipped(VEK_SOURCE_DIR "/server/vek-webserver.ini", std::ios::binary);
        write(
            "fuzz_server_config", "shipped",
            std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()));
    }
    write("fuzz_server_config", "databases",
          "[server]\nport=0\nusers = \"/etc/vek/users\"\nmax-body-bytes=1024\r\n[databases]\n"
          "vendas = /var/lib/vek-webserver/vendas.fdb\nremoto=localhost/3051:/srv/x.fdb\n# end\n");
    // A users file of two users with true hashes, a comment and a blank line.
    write("fuzz_users_file", "two",
          "# users\nana:" + vek::server::hashPassword("senha") +
              "\n\nbeto:" + vek::server::hashPassword("x") + "\r\n");

    // Settings files as the module reads them, quotes and Windows-1252 included.
    write("fuzz_settings_file", "web",
          "[General]\r\nWebServerActive=1\r\nWebServerShowWait = 0\r\nURLBase=http://127.0.0.1:8080"
          "\r\nProxyEnabled=1\r\nProxyHost=proxy\r\nProxyPorta=$C38\r\nProxyUsuario=\"Jo\xE3o\"\r\n"
          "ProxySenha='s\xEanha'\r\n; comment\r\n[Other]\r\nURLBase=x\r\n");
    write("fuzz_settings_file", "repeated",
          "[general]\nurlbase=a\n[GENERAL]\nURLBASE=b\nProxyPorta=-2147483648\n");

    // A value past the length the reader gives back.
    write("fuzz_settings_file", "long",
          "[General]\nURLBase=http://" + std::string(3000, 'a') + "\n");

    // Error pages as the server writes them, and a message cut short.
    write("fuzz_error_page", "refused", vek::server::errorPage(vek::resources::kLoginRefused));
    write("fuzz_error_page", "statement",
          vek::server::errorPage("Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown"));
    write("fuzz_error_page", "cut", vek::server::errorPage("x").substr(0, 90));
    return 0;
}
