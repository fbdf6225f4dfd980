<script>
document.outcfg_frm.httpport.value='80';
document.outcfg_frm.onvifport.value='8999';
</script>
