# Sourced by the pairing demo and the screenshot script: sample archives for the phone
# stand-in's folder and the desktop vault, so that a synchronisation has work both ways.
#
# make_sample_folders <phone folder> <desktop vault folder>
#   phone:   旅行资料 (newer than the desktop's copy) and 网站密码 (only on the phone)
#   desktop: an older 旅行资料, 工作笔记 and 个人资料 (only on the desktop; a note, a password
#            entry with a user name, an address and a two-step secret, and a picture, its file
#            name sorting first so that it is the first row)
# Names start with "sample_": the scripts that source this use plain names of their own.
# Desktop files that exist already are left as they are, so the demo can run again.

sample_archive=build/tools/sample-archive/brisallo-sample-archive
sample_travel=7f3a2c9e5b1d4e8fa6c0b2d4e6f81357.dat
sample_websites=2b8e4d6f0a1c3e5f7a9b1c3d5e7f9a0b.dat
sample_work=c4d6e8f0a2b4c6d8e0f2a4b6c8d0e2f4.dat
sample_personal=00000000000000000000000000000001.dat

make_sample_folders() {
    sample_phone=$1
    sample_vault=$2
    mkdir -p "$sample_phone" "$sample_vault"
    "$sample_archive" "$sample_phone/$sample_travel" --name 旅行资料 --kind photo \
        --time "2024-05-02 09:30:00" \
        --text "护照号码.txt=E12345678" --text "酒店预订.txt=京都 5月3日至5月7日"
    "$sample_archive" "$sample_phone/$sample_websites" --name 网站密码 --kind password \
        --time "2024-04-20 18:05:00" --text "邮箱.txt=me@example.com"
    if [ ! -e "$sample_vault/$sample_travel" ]; then
        "$sample_archive" "$sample_vault/$sample_travel" --name 旅行资料 --kind photo \
            --time "2024-03-15 08:00:00" --text "护照号码.txt=E12345678"
    fi
    if [ ! -e "$sample_vault/$sample_work" ]; then
        "$sample_archive" "$sample_vault/$sample_work" --name 工作笔记 --kind document \
            --time "2024-05-01 17:45:00" --text "周报.txt=完成同步功能"
    fi
    if [ ! -e "$sample_vault/$sample_personal" ]; then
        sample_pictures=$(mktemp -d)
        convert -size 480x320 gradient:skyblue-seagreen -fill white \
            -draw "circle 360,90 390,110" "$sample_pictures/西湖.png"
        "$sample_archive" "$sample_vault/$sample_personal" --name 个人资料 --kind document \
            --time "2024-05-03 10:00:00" --text "购物清单.txt=牛奶、鸡蛋、面包" \
            --text "邮箱.pass=[pass]K7#rq9!mZ2[pass]账号：me@example.com
网址：https://mail.example.com
两步验证密钥：otpauth://totp/Mail:me@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Mail
个人邮箱，2024年更换" \
            --file "$sample_pictures/西湖.png"
        rm -rf "$sample_pictures"
    fi
}
