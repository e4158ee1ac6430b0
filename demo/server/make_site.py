#!/usr/bin/env python3
"""Writes an update site directory that update_server.py can serve:

  SITE/app/dv3nq.zip    the client package (copied from --client-zip)
  SITE/app/gxcx.zip     the updater package (copied from --updater-zip)
  SITE/bbgg.txt         the bulletin, UTF-8: the four marked values, the release number, and
                        the SHA-256 digests and sizes of the two packages
  SITE/bbgg.txt.sig     ECDSA P-256 signature of bbgg.txt's bytes (openssl dgst -sha256 -sign)
  SITE/ready            written last, so that a caller that cannot wait for this process
                        (a Windows test under Wine) knows when the site is complete

Test knobs: --no-signature (no .sig file), --tamper (one byte of bbgg.txt changed after
signing), --client-digest HEX (the client digest written as given), --bom (a UTF-8 byte order
mark in front of the bulletin), --release N (the release number, 1 unless given; "none" leaves
it out), --client-size N / --updater-size N (the sizes written as given; "none" leaves one out).
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys


def sha256_hex(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def copy_package(source, target):
    if os.path.abspath(source) != os.path.abspath(target):
        shutil.copyfile(source, target)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--site", required=True)
    p.add_argument("--client-zip", required=True)
    p.add_argument("--updater-zip", required=True)
    p.add_argument("--key", help="PEM private key the bulletin is signed with")
    p.add_argument("--main-version", default="1.1.3.0")
    p.add_argument("--client-version", default="3.2.7.0")
    p.add_argument("--no-client-version", action="store_true", help="leave the client's version marker out")
    p.add_argument("--force", default="假")
    p.add_argument("--log", default="演示服务器的更新日志：\r\n1. 修复若干问题\r\n2. 客户端更稳定")
    p.add_argument("--no-signature", action="store_true")
    p.add_argument("--tamper", action="store_true")
    p.add_argument("--client-digest")
    p.add_argument("--bom", action="store_true")
    p.add_argument("--release", default="1")
    p.add_argument("--client-size")
    p.add_argument("--updater-size")
    p.add_argument("--openssl", default="openssl")
    a = p.parse_args()
    if not a.no_signature and not a.key:
        sys.exit("make_site.py: --key is needed unless --no-signature")

    app = os.path.join(a.site, "app")
    os.makedirs(app, exist_ok=True)
    ready = os.path.join(a.site, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    client = os.path.join(app, "dv3nq.zip")
    updater = os.path.join(app, "gxcx.zip")
    copy_package(a.client_zip, client)
    copy_package(a.updater_zip, updater)

    def optional(line, value):
        return "" if value == "none" else line.format(value) + "\r\n"

    client_size = a.client_size if a.client_size is not None else str(os.path.getsize(client))
    updater_size = a.updater_size if a.updater_size is not None else str(os.path.getsize(updater))
    client_marker = "" if a.no_client_version else f"内嵌最新【{a.client_version}】版本\r\n"
    bulletin = (
        f"主程序最新【{a.main_version}】版本\r\n"
        f"{client_marker}"
        f"强制【{a.force}】更新\r\n"
        + optional("发布序号【{}】", a.release)
        + f"内嵌校验【{a.client_digest if a.client_digest is not None else sha256_hex(client)}】SHA256\r\n"
        + optional("内嵌大小【{}】字节", client_size)
        + f"更新程序校验【{sha256_hex(updater)}】SHA256\r\n"
        + optional("更新程序大小【{}】字节", updater_size)
        + f"更新【{a.log}】日志\r\n"
    ).encode("utf-8")
    if a.bom:
        bulletin = b"\xef\xbb\xbf" + bulletin
    text_path = os.path.join(a.site, "bbgg.txt")
    with open(text_path, "wb") as f:
        f.write(bulletin)

    signature_path = text_path + ".sig"
    if os.path.exists(signature_path):
        os.remove(signature_path)
    if not a.no_signature:
        subprocess.run([a.openssl, "dgst", "-sha256", "-sign", a.key, "-out", signature_path, text_path], check=True)
    if a.tamper:
        # The version's last digit changes: still a well-formed bulletin, no longer the signed one.
        with open(text_path, "wb") as f:
            f.write(bulletin.replace(a.main_version.encode(), a.main_version[:-1].encode() + b"9", 1))

    with open(ready, "w") as f:
        f.write("ready\n")


if __name__ == "__main__":
    main()
