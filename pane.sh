cd ""
stty -a >stty-before.txt
"$ADINTRO" --display=terminal --audio=none --record=terminal.wav --keys='<wait:6>x' 2>stderr.txt
echo $? >exit.txt
stty -a >stty-after.txt
stty -icanon min 0 time 5
dd bs=4096 count=1 of=leftover.bin 2>/dev/null
