#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into corpus/<target>/. Run by hand from this
folder when a target's input layout or the archive format changes; needs the sqlcipher shell."""
import base64
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RAW_KEY = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'"
SCHEMA = """
CREATE TABLE archivesInfo (archivesID TEXT NOT NULL PRIMARY KEY, archivesname TEXT NOT NULL,
  ItemImage TEXT, needSyn INTEGER NOT NULL, lastTime TIMESTAMP NOT NULL, remark TEXT );
CREATE TABLE ItemLists (ItemID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  ParentID INTEGER NOT NULL, CreateTime TIMESTAMP NOT NULL, LastTime TIMESTAMP NOT NULL,
  ItemName TEXT NOT NULL, ItemType INTEGER NOT NULL DEFAULT (0), ItemImage TEXT,
  ItemEncrypt INTEGER NOT NULL DEFAULT (0), ItemSize INTEGER, Remark TEXT );
CREATE TABLE ItemContents (ItemID INTEGER NOT NULL, ItemIndex INTEGER NOT NULL DEFAULT(1),
  Item BLOB, Remark TEXT );
Create Index ItemContents_index On ItemContents(ItemID, ItemIndex);
INSERT INTO archivesInfo VALUES ('0123456789abcdef0123456789abcdef.dat', '密码', 'password', 1,
  '2024-05-01 10:00:00', '');
INSERT INTO ItemLists VALUES (NULL, -1, '2024-05-01 10:00:00', '2024-05-01 10:00:00',
  '邮箱.pass', 1, '', 0, 11, '');
INSERT INTO ItemContents VALUES (1, 1, CAST('hello world' AS BLOB), '');
INSERT INTO ItemLists VALUES (NULL, -1, '2024-05-01 10:00:00', 'bad time', 'a.txt', 2, '', 0,
  3, '');
INSERT INTO ItemContents VALUES (2, 1, x'00ff41', '');
"""


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


class Provider:
    """Builds input for libFuzzer's FuzzedDataProvider: strings are read from the front,
    numbers and flags from the back."""

    def __init__(self):
        self.front = b""
        self.back = b""

    def string(self, text):
        self.front += text.replace(b"\\", b"\\\\") + b"\\x"

    def byte(self, value):
        self.back = bytes([value]) + self.back

    def int64(self, value):
        # Read most significant byte first, as an offset from the type's minimum.
        self.back = ((value + 2**63) % 2**64).to_bytes(8, "little") + self.back

    def data(self):
        return self.front + self.back


def upload(announced, exists, chunks):
    p = Provider()
    p.string(announced)
    p.byte(1 if exists else 0)
    for choice, name, size, data, raw in chunks:
        p.byte(choice)
        if choice == 2:
            p.string(name)
        p.int64(size)
        p.string(data)
        p.byte(1 if raw else 0)
    return p.data()


def archive(key):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "a.dat")
        # Small pages keep the plain seed small; the cipher's page size is fixed.
        script = (f'PRAGMA key = "{key}";\n' if key else "PRAGMA page_size = 512;\n") + SCHEMA
        subprocess.run(["sqlcipher", path], input=script.encode(), check=True)
        with open(path, "rb") as f:
            return f.read()


def main():
    for name, text in [("valid", "2024-05-01 10:00:00"), ("padded", " 2010-01-01 01:01:01\t"),
                       ("impossible", "2023-02-29 25:61:00"), ("empty", ""),
                       ("other-pattern", "2024-05-01T10:00:00.123")]:
        write("fuzz_timefromtext", name, text.encode())

    for name, text in [("entry", "[pass]s3cret[pass]邮箱 登录"), ("empty-fields", "[pass][pass]"),
                       ("tags-inside", "[pass]a[pa[pass]ss]b[pass]note [pass] tail"),
                       ("untagged", "no tag at all")]:
        write("fuzz_passwordentry", name, text.encode())

    for name, text in [("imported", "账号：a\n网址：https://a.example\n分组：g\n"
                                    "两步验证密钥：otpauth://totp/x?secret=JBSWY3DPEHPK3PXP\n备注：n"),
                       ("crlf-repeated", "网址：u \r\n账号：a\r\n账号：b\r\nrest\r\n"),
                       ("mid-text", "说明\n账号：later"),
                       ("base32", "两步验证密钥：gezd gnbv-gy3t qojq====")]:
        write("fuzz_descriptionfields", name, text.encode())

    for name, body in [
            ("token", b'{"errorcode":0,"data":{"token":"0123456789ABCDEF0123456789ABCDEF"}}'),
            ("refusal", '{"errorcode":1,"message":"请求格式错误"}'.encode()),
            ("fraction", b'{"errorcode":0.5,"data":{"token":"T"}}'),
            ("nul", b'{"errorcode":0,"data":{"token":"AB"}}\x00{"errorcode":1}'),
            ("not-an-object", b'[0,{"token":"x"}]')]:
        write("fuzz_parsetoken", name, body)

    block = b"".join(bytes([i % 251]) for i in range(1024))
    encoded = base64.b64encode(block)
    write("fuzz_syncupload", "two-chunks", upload(b"a.dat", False, [
        (0, b"", 1024, block, False), (1, b"", 1024, block[:100], False)]))
    write("fuzz_syncupload", "replace", upload(b"phone/b.dat", True, [
        (2, b"b.dat", 3, b"xyz", False)]))
    write("fuzz_syncupload", "other-name", upload(b"c.dat", True, [
        (0, b"", 10, block[:10], False), (2, b"..\\c.dat", 5, encoded[:8], True)]))
    write("fuzz_syncupload", "parent", upload(b"..", False, [(0, b"", 1, b"z", False)]))

    write("fuzz_pairingservice", "prepare", b'{"ip":"192.168.1.10,10.0.0.2"}' + b"\x00")
    write("fuzz_pairingservice", "prepare-bad", b'{"ip":"a<b>"}' + b"\x00")
    write("fuzz_pairingservice", "lookup", b"0123456789ABCDEF0123456789ABCDEF" + b"\x01")
    write("fuzz_pairingservice", "help", b"GET /zorvan/zorvan.html HTTP/1.1\r\nHost: h\r\n\r\n"
          + b"\x02")
    write("fuzz_pairingservice", "chunked",
          b"POST /kestrova/syncData/prepareSync HTTP/1.1\r\nHost: h\r\n"
          b"Transfer-Encoding: chunked\r\n\r\n8\r\n{\"ip\":\"1\r\n3\r\n.2\"\r\n1\r\n}\r\n0\r\n\r\n"
          + b"\x02")

    write("fuzz_archivefile", "plain", b"\x00" + archive(None))
    write("fuzz_archivefile", "encrypted", b"\x01" + archive(RAW_KEY))

    samples = os.path.join(HERE, "..", "tests", "vault", "import")
    for name in sorted(os.listdir(samples)):
        with open(os.path.join(samples, name), "rb") as f:
            write("fuzz_passwordimport", name, f.read())


if __name__ == "__main__":
    main()
