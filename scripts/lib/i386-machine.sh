# The emulated 32-bit PC (sourced): qemu-system-i386 without KVM, booting the guest image's kernel
# straight into scripts/lib/i386-guest/init, which runs the job the host put in a shared folder.
#
# i386_boot <image folder> <disk> <disk format> <job folder> <limit in s> [<work tree>]
#   Boots <disk> (the image's root.ext4, or an overlay over it) with the kernel and initramfs of
#   <image folder>, shares <job folder> (read-write; job.sh in it is run, its output goes to job.log)
#   and <work tree> (read-only, at the same path). The machine's console goes to <job folder>/console.log.
#   Returns the job's exit code; 124 when the machine was still running after <limit> seconds (then it is
#   ended, by its PID), 125 when it stopped without saying how the job ended.

# SMAP stays off: with it, QEMU 7.2's TCG faults the guest kernel on Wine's return to user mode,
# which kills every Wine process.
I386_QEMU_CPU=${I386_QEMU_CPU:-max,-smap}
I386_QEMU_MEMORY=${I386_QEMU_MEMORY:-2048}

i386_boot() {
  local image=$1 disk=$2 format=$3 job=$4 limit=$5 tree=${6:-}
  local append="root=/dev/vda rw console=ttyS0 init=/sbin/cz-init mitigations=off quiet"
  local share=()
  if [ -n "$tree" ]; then
    share=(-virtfs "local,path=$tree,mount_tag=tree,security_model=none,readonly=on,id=tree")
    append+=" cz.tree=$tree"
  fi
  rm -f "$job/console.log" "$job/job.log"
  qemu-system-i386 -display none -no-reboot -monitor none -serial "file:$job/console.log" \
    -m "$I386_QEMU_MEMORY" -smp 2 -cpu "$I386_QEMU_CPU" -accel tcg,thread=multi \
    -kernel "$image/vmlinuz" -initrd "$image/initrd" -append "$append" \
    -drive "file=$disk,if=virtio,format=$format,cache=unsafe" \
    -virtfs "local,path=$job,mount_tag=job,security_model=none,id=job" "${share[@]}" \
    -nic none </dev/null >"$job/qemu.log" 2>&1 &
  I386_QEMU_PID=$!
  local end=$((SECONDS + limit)) rc
  while kill -0 "$I386_QEMU_PID" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 1; done
  if kill -0 "$I386_QEMU_PID" 2>/dev/null; then
    kill "$I386_QEMU_PID" 2>/dev/null
    wait "$I386_QEMU_PID" 2>/dev/null
    I386_QEMU_PID=
    return 124
  fi
  wait "$I386_QEMU_PID" 2>/dev/null
  I386_QEMU_PID=
  rc=$(sed -n 's/.*cz-init: job exit code \([0-9]*\).*/\1/p' "$job/console.log" 2>/dev/null | tail -1)
  return "${rc:-125}"
}

# Ends the machine i386_boot started, if it still runs (for a caller's exit trap).
i386_stop() {
  if [ -n "${I386_QEMU_PID:-}" ] && kill -0 "$I386_QEMU_PID" 2>/dev/null; then
    kill "$I386_QEMU_PID" 2>/dev/null
    wait "$I386_QEMU_PID" 2>/dev/null
  fi
  I386_QEMU_PID=
}
